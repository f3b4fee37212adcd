#pragma once
#include <QtCore/QString>

// The name of the sales tax follows the company's country (Azienda, Paese,
// compared lower-cased): GST in Australia and New Zealand, HST in Canada,
// Sales Tax in the United States, VAT anywhere else.
enum class CountryTax { VAT, GST, HST, SalesTax };
CountryTax CountryTaxOf(const QString& paese);
CountryTax CompanyCountryTax();
