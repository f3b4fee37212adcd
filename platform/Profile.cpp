#include "Profile.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <memory>

namespace {
std::unique_ptr<QSettings> openUser()
{
    auto s = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                         QStringLiteral("Dorvane"), QStringLiteral("Vorna"));
    s->setFallbacksEnabled(false);
    return s;
}
QString path(const char* section, const char* key)
{
    return QLatin1String(section) + u'/' + QLatin1String(key);
}
}

namespace Profile {
QString getString(const char* section, const char* key, const QString& def)
{
    return openUser()->value(path(section, key), def).toString();
}

int getInt(const char* section, const char* key, int def)
{
    bool ok = false;
    const int v = openUser()->value(path(section, key)).toInt(&ok);
    return ok ? v : def;
}

void writeString(const char* section, const char* key, const QString& value)
{
    openUser()->setValue(path(section, key), value);
}

void writeInt(const char* section, const char* key, int value)
{
    openUser()->setValue(path(section, key), value);
}

bool contains(const char* section, const char* key)
{
    return openUser()->contains(path(section, key));
}

void remove(const char* section, const char* key)
{
    openUser()->remove(path(section, key));
}

void sync()
{
    openUser()->sync();
}

QString fileName()
{
    return openUser()->fileName();
}
}

namespace MachineSettings {
QString iniPath()
{
    const QByteArray env = qgetenv("VORNA_MACHINE_INI");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + QStringLiteral("/machine.ini"),
                                     dir + QStringLiteral("/../share/vorna/machine.ini")}) {
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

QString directory()
{
    const QString ini = iniPath();
    if (ini.isEmpty())
        return {};
    QSettings s(ini, QSettings::IniFormat);
    QString d = s.value(QStringLiteral("Settings/Directory")).toString();
    if (!d.isEmpty() && !d.endsWith(u'/'))
        d += u'/';
    return d;
}

int version()
{
    const QString ini = iniPath();
    if (ini.isEmpty())
        return 0;
    QSettings s(ini, QSettings::IniFormat);
    return s.value(QStringLiteral("Application/Versione"), 0).toInt();
}
}
