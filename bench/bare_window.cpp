// A bare Qt window, linked with Qt Widgets alone: the floor of the
// program's start-up in bench_feel. It prints the program's trace line for
// its first idle moment after the first paint (VORNA_TRACE=quit ends it
// then), measured the same way from outside.
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <cstdio>

namespace {
QElapsedTimer g_clock;

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

class Window : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QLabel::paintEvent(e);
        if (m_painted)
            return;
        m_painted = true;
        // Idle once every event posted until the paint has been handled.
        QTimer::singleShot(0, this, [] {
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "vorna-trace %8.1f ms %6.1f MB  first idle after paint\n",
                             double(g_clock.nsecsElapsed()) / 1e6, residentMb());
                std::fflush(stderr);
                if (qgetenv("VORNA_TRACE").contains("quit"))
                    QCoreApplication::quit();
            });
        });
    }

private:
    bool m_painted = false;
};
}

int main(int argc, char** argv)
{
    g_clock.start();
    QApplication app(argc, argv);
    Window window(QStringLiteral("A bare Qt window"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
