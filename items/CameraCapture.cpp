// Cameras through Qt Multimedia: the camera runs its pipeline on its own
// threads and reports back through signals, so nothing here blocks.
#include "PhotoCapture.h"
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#ifdef VORNA_HAVE_CAMERA
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QImageCapture>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#endif

namespace capture {

#ifndef VORNA_HAVE_CAMERA
bool HasCameraSupport() { return false; }
std::vector<Device> ListCameras() { return {}; }
// Even without camera support, the error arrives through the event loop after Snap returns, as a
// real capture's result does, and never arrives if context is destroyed first.
void Snap(const QString&, QObject* context, const std::atomic<bool>*, int, std::function<void(Result)> done)
{
    QTimer::singleShot(0, context, [done] { done({{}, QStringLiteral("This program was built without camera support.")}); });
}
#else

namespace {
// One capture attempt. It is parented to context, so it goes with it, and it deletes itself once
// finished.
class SnapJob : public QObject {
public:
    SnapJob(const QCameraDevice& device, QObject* context, const std::atomic<bool>* cancel, int timeoutMs,
            std::function<void(Result)> done)
        : QObject(context), m_camera(device), m_cancel(cancel), m_done(std::move(done))
    {
        m_session.setCamera(&m_camera);
        m_session.setImageCapture(&m_capture);
        // capture() is requested at most once, either here when the capture becomes ready or in
        // the constructor if it already is; m_asked guards both paths.
        connect(&m_capture, &QImageCapture::readyForCaptureChanged, this, [this](bool ready) {
            if (ready && !m_asked) {
                m_asked = true;
                m_capture.capture();
            }
        });
        connect(&m_capture, &QImageCapture::imageCaptured, this,
                [this](int, const QImage& image) { finish({image, {}}); });
        connect(&m_capture, &QImageCapture::errorOccurred, this,
                [this](int, QImageCapture::Error, const QString& text) { finish({{}, text}); });
        connect(&m_camera, &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString& text) { finish({{}, text}); });
        // The cancel flag is set on this thread; look at it now and then.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (m_cancel && m_cancel->load())
                finish({});
        });
        // A cancel ends the job with an empty Result, carrying neither an image nor a message.
        m_poll.start(100);
        // Bound to this, so the timeout never fires into a deleted job.
        QTimer::singleShot(timeoutMs, this,
                           [this] { finish({{}, QStringLiteral("The camera sent no picture in time.")}); });
        m_camera.start();
        // A capture that is already ready sends no change signal, so the request is made here.
        if (m_capture.isReadyForCapture()) {
            m_asked = true;
            m_capture.capture();
        }
    }

private:
    void finish(Result r)
    {
        // An image, an error, the timeout and a cancel can all arrive, but only the first one
        // reaches done.
        if (m_finished)
            return;
        m_finished = true;
        m_poll.stop();
        m_camera.stop();
        // done is moved out and deleteLater only queues the deletion, so the job's members are not
        // deleted before the callback is called.
        auto done = std::move(m_done);
        deleteLater();
        done(std::move(r));
    }

    QCamera m_camera;
    QImageCapture m_capture;
    QMediaCaptureSession m_session;
    QTimer m_poll;
    const std::atomic<bool>* m_cancel;
    std::function<void(Result)> m_done;
    bool m_asked = false;
    bool m_finished = false;
};
}

bool HasCameraSupport() { return true; }

std::vector<Device> ListCameras()
{
    std::vector<Device> out;
    for (const QCameraDevice& c : QMediaDevices::videoInputs())
        out.push_back({Device::Camera, QString::fromUtf8(c.id()), c.description()});
    return out;
}

void Snap(const QString& id, QObject* context, const std::atomic<bool>* cancel, int timeoutMs,
          std::function<void(Result)> done)
{
    for (const QCameraDevice& c : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(c.id()) == id) {
            // The job is owned by its parent and removes itself in finish, so the pointer is not
            // kept here.
            new SnapJob(c, context, cancel, timeoutMs, std::move(done));
            return;
        }
    }
    QTimer::singleShot(0, context, [done] { done({{}, QStringLiteral("The camera is no longer connected.")}); });
}
#endif
}
