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
inline constexpr char FindBarcode[] = "FindBarcode";
inline constexpr char DtUpdShow[] = "DtUpdShow";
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
