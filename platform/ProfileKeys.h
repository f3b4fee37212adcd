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
