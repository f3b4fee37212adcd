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
// Web addresses (configuration values; the program's own when not set)
inline constexpr char UrlFacebook[] = "UrlFacebook";
inline constexpr char UrlGoogle[] = "UrlGoogle";
inline constexpr char UrlTwitter[] = "UrlTwitter";
inline constexpr char UrlWeb[] = "UrlWeb";
inline constexpr char UrlManual[] = "UrlManual";
inline constexpr char UrlManualConnection[] = "UrlManualConnection";
inline constexpr char FindBarcode[] = "FindBarcode";
inline constexpr char Left[] = "Left";
inline constexpr char Top[] = "Top";
inline constexpr char Right[] = "Right";
inline constexpr char Bottom[] = "Bottom";
inline constexpr char MovArtBar[] = "MovArtBar";
inline constexpr char MovRowBar[] = "MovRowBar";
inline constexpr char FattRowBar[] = "FattRowBar";
inline constexpr char OrdRowBar[] = "OrdRowBar";
inline constexpr char AnaMovBar[] = "AnaMovBar";
inline constexpr char CalAppBar[] = "CalAppBar";
// Hardware
inline constexpr char LettPort[] = "LettPort";
inline constexpr char LettBaud[] = "LettBaud";
inline constexpr char LettData[] = "LettData";
inline constexpr char LettStop[] = "LettStop";
inline constexpr char LettParity[] = "LettParity";
inline constexpr char LettFlow[] = "LettFlow";
// Workspace
inline constexpr char ApplicationLook[] = "ApplicationLook";

// Application
inline constexpr char Versione[] = "Versione";

// Azienda
inline constexpr char RagSoc[] = "RagSoc";

}

// Online services: the last update check and the last news shown
namespace keys {
inline constexpr char DtUpdShow[] = "DtUpdShow";      // Settings
inline constexpr char NewsInfo[] = "NewsInfo";        // Application
// Section of the online services' configuration (profile, else machine-wide)
inline constexpr char Online[] = "Online";
inline constexpr char WebServer[] = "WebServer";
inline constexpr char VersionFile[] = "VersionFile";
inline constexpr char NewsNoMessage[] = "NewsNoMessage";
inline constexpr char FtpServer[] = "FtpServer";
inline constexpr char FtpPort[] = "FtpPort";
inline constexpr char FtpUser[] = "FtpUser";
inline constexpr char FtpPassword[] = "FtpPassword";
inline constexpr char SetupPackage[] = "SetupPackage";
inline constexpr char SetupPublicKey[] = "SetupPublicKey";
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
// Settings: the folder the user last chose a file in
inline constexpr char LastFolder[] = "LastFolder";
}

// List: column widths of the units-of-measure editor
namespace keys {
inline constexpr char ColUMis0[] = "ColUMis0";
inline constexpr char ColUMis1[] = "ColUMis1";
}

// Settings: the IMEI dialog's reader mode (1: a read code is inserted at once)
namespace keys {
inline constexpr char LetBarImei[] = "LetBarImei";
}

// List: column widths of the promotions dialog
namespace keys {
inline constexpr char ColOff1[] = "ColOff1";
inline constexpr char ColOff2[] = "ColOff2";
inline constexpr char ColOff3[] = "ColOff3";
inline constexpr char ColOff4[] = "ColOff4";
inline constexpr char ColOff5[] = "ColOff5";
}

// The movement editor, its document texts and its rows pane
namespace keys {
inline constexpr char LetBarMov[] = "LetBarMov";     // Settings: reader mode of the editor
inline constexpr char RowsSaved[] = "RowsSaved";     // Settings: the invoice foot lines below are saved
inline constexpr char Riga1SX[] = "Riga1SX";
inline constexpr char Riga1DX[] = "Riga1DX";
inline constexpr char Riga2[] = "Riga2";
inline constexpr char Riga3[] = "Riga3";
inline constexpr char Riga4[] = "Riga4";
inline constexpr char Riga1Min[] = "Riga1Min";
inline constexpr char Riga2Min[] = "Riga2Min";
inline constexpr char Riga3Min[] = "Riga3Min";
// List: the editor's grid (ColMovX1..ColMovX7) and the rows pane (RowMov1..RowMov6)
inline constexpr const char* ColMovX[7] = {"ColMovX1", "ColMovX2", "ColMovX3", "ColMovX4",
                                           "ColMovX5", "ColMovX6", "ColMovX7"};
inline constexpr const char* RowMov[6] = {"RowMov1", "RowMov2", "RowMov3", "RowMov4", "RowMov5", "RowMov6"};
}

// Orders: the order editor, the orders list and its rows pane
namespace keys {
inline constexpr char LetBarOrd[] = "LetBarOrd";     // Settings: reader mode of the order editor
// List: the editor's rows (ColOrdX1..6), the orders list (ColOrd1..7), the rows pane (RowOrd1..5)
inline constexpr const char* ColOrdX[6] = {"ColOrdX1", "ColOrdX2", "ColOrdX3", "ColOrdX4", "ColOrdX5", "ColOrdX6"};
inline constexpr const char* ColOrd[7] = {"ColOrd1", "ColOrd2", "ColOrd3", "ColOrd4", "ColOrd5", "ColOrd6", "ColOrd7"};
inline constexpr const char* RowOrd[5] = {"RowOrd1", "RowOrd2", "RowOrd3", "RowOrd4", "RowOrd5"};
}
