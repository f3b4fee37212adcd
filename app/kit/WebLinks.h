#pragma once
#include <QtCore/QString>
#include <functional>

class QUrl;

// The program's web addresses. Each is a configuration value: a profile value
// of section Settings when one is set, else the address the program ships with.
enum class WebLink { Facebook, Google, Twitter, Web, Manual, ManualConnection };
QString WebAddress(WebLink link);

// Opens an address in the user's browser. Tests install an opener that records it.
void OpenWebAddress(const QString& address);
using WebOpener = std::function<void(const QString&)>;
WebOpener SetWebOpener(WebOpener opener);   // returns the previous one
