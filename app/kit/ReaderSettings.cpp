/*
 * Reads and writes the reader's six Hardware profile values, each field under its own key, and
 * decides from the port whether a serial port is wanted at all.
 */
#include "ReaderSettings.h"
#include "Profile.h"
#include "ProfileKeys.h"

ReaderSettings ReaderSettings::load()
{
    ReaderSettings s;
    s.port = Profile::getString(keys::Hardware, keys::LettPort);
    // Each missing value loads as 0, the "not set" of the struct.
    s.baud = Profile::getInt(keys::Hardware, keys::LettBaud, 0);
    s.data = Profile::getInt(keys::Hardware, keys::LettData, 0);
    s.stop = Profile::getInt(keys::Hardware, keys::LettStop, 0);
    s.parity = Profile::getInt(keys::Hardware, keys::LettParity, 0);
    s.flow = Profile::getInt(keys::Hardware, keys::LettFlow, 0);
    return s;
}

void ReaderSettings::save() const
{
    // All six writes run while this Profile::Batch object is alive.
    Profile::Batch batch;
    Profile::writeString(keys::Hardware, keys::LettPort, port);
    Profile::writeInt(keys::Hardware, keys::LettBaud, baud);
    Profile::writeInt(keys::Hardware, keys::LettData, data);
    Profile::writeInt(keys::Hardware, keys::LettStop, stop);
    Profile::writeInt(keys::Hardware, keys::LettParity, parity);
    Profile::writeInt(keys::Hardware, keys::LettFlow, flow);
}

bool ReaderSettings::isKeyboard() const
{
    // Settings never saved have an empty port and so count as keyboard: no serial port is opened
    // for them.
    return port.isEmpty() || port.compare(QLatin1String("keyboard"), Qt::CaseInsensitive) == 0;
}
