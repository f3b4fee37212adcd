/*
 * Maps a country name, compared lower-cased, to the sales tax it uses; the company's country comes
 * from the profile (Azienda, Paese).
 */
#include "CountryTax.h"
#include "Profile.h"
#include "ProfileKeys.h"

CountryTax CountryTaxOf(const QString& paese)
{
    // An empty or unknown name falls through to VAT.
    const QString p = paese.toLower();
    if (p == u"australia" || p == u"new zealand")
        return CountryTax::GST;
    if (p == u"canada")
        return CountryTax::HST;
    if (p == u"united states")
        return CountryTax::SalesTax;
    return CountryTax::VAT;
}

CountryTax CompanyCountryTax()
{
    return CountryTaxOf(Profile::getString(keys::Azienda, keys::Paese));
}
