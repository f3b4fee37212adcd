#pragma once
#include <QtCore/QString>
#include <QtGui/QImage>
#include <atomic>
#include <functional>
#include <vector>

class QObject;

// Acquiring a picture from a scanner (SANE) or a camera (Qt Multimedia).
// Scanners are blocking devices: their functions below are meant for a worker
// thread and one scanner job runs at a time. Nothing here shows a window.
namespace capture {

struct Device {
    enum Kind { Scanner, Camera } kind = Scanner;
    QString id;      // SANE device name or camera id
    QString label;   // for the user: vendor, model, kind
};

struct Result {
    QImage image;    // null when cancelled or failed
    QString error;   // why it failed; empty when cancelled or done
};

// Whether the program was built with scanner or camera support.
bool HasScannerSupport();
bool HasCameraSupport();

// Scanners SANE knows (worker thread). A SANE that cannot start gives none.
std::vector<Device> ListScanners(QString* error = nullptr);
// One picture from a scanner at a photo's resolution, in colour where the
// device offers it (worker thread). Setting *cancel stops the scan.
Result Scan(const QString& device, const std::atomic<bool>* cancel);

// One frame of a scan as the scanner described it: one-pass grey or RGB, or
// one colour of a three-pass scan.
struct ScanFrame {
    enum Format { Gray, Rgb, Red, Green, Blue } format = Gray;
    int depth = 8;            // bits per sample
    int pixelsPerLine = 0;
    int bytesPerLine = 0;
    int lines = -1;           // not above 0: as many as the data hold
    QByteArray data;
};
// The picture the frames make. A frame whose stated sizes do not fit its
// pixels and depth, a depth other than 1, 8 or 16 bits, or a picture too
// large for a photo gives a null image and *error says why; no byte past a
// frame's data is read.
QImage FramesToImage(const std::vector<ScanFrame>& frames, QString* error);

// Cameras Qt Multimedia sees (user-interface thread).
std::vector<Device> ListCameras();
// Takes one still picture from a camera. The camera works on its own
// threads; this starts it and calls back on `context`'s thread with the
// result, after at most timeoutMs. Setting *cancel gives up early.
void Snap(const QString& id, QObject* context, const std::atomic<bool>* cancel, int timeoutMs,
          std::function<void(Result)> done);
}
