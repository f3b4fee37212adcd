#pragma once
// Profile sections and value names. Keys are case-sensitive on Linux, so every
// reader and writer takes them from here.
namespace keys {
inline constexpr char Settings[] = "Settings";
inline constexpr char Application[] = "Application";
inline constexpr char Azienda[] = "Azienda";
inline constexpr char List[] = "List";
inline constexpr char Hardware[] = "Hardware";
inline constexpr char Workspace[] = "Workspace";

// Settings
inline constexpr char MyConnection[] = "MyConnection";
inline constexpr char Connection[] = "Connection";
inline constexpr char TypeConnection[] = "TypeConnection";
inline constexpr char Directory[] = "Directory";
inline constexpr char Style[] = "Style";
inline constexpr char LastVerRelNotes[] = "LastVerRelNotes";

// Application
inline constexpr char Versione[] = "Versione";

// Azienda
inline constexpr char RagSoc[] = "RagSoc";
}

// Azienda: company data and its formats
namespace keys {
inline constexpr char Indirizzo[] = "Indirizzo";
inline constexpr char Comune[] = "Comune";
inline constexpr char Paese[] = "Paese";
inline constexpr char PIVA[] = "PIVA";
inline constexpr char Telefono[] = "Telefono";
inline constexpr char Fax[] = "Fax";
inline constexpr char Cellulare[] = "Cellulare";
inline constexpr char EMail[] = "EMail";
inline constexpr char Web[] = "Web";
inline constexpr char CodFisc[] = "CodFisc";
inline constexpr char PartIva[] = "PartIva";
inline constexpr char CapSoc[] = "CapSoc";
inline constexpr char Altro[] = "Altro";
inline constexpr char SimbVal[] = "SimbVal";
inline constexpr char NDecVal[] = "NDecVal";
inline constexpr char DecVal[] = "DecVal";
inline constexpr char MigVal[] = "MigVal";
inline constexpr char NDecValNum[] = "NDecValNum";
inline constexpr char DecValNum[] = "DecValNum";
inline constexpr char MigValNum[] = "MigValNum";

// Settings: addresses of the online manual pages and the currency converter
inline constexpr char HelpUrl[] = "HelpUrl";
inline constexpr char ConverterUrl[] = "ConverterUrl";
}
