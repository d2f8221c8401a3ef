#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace tessarine::test {

// Records what QDesktopServices would have opened for `schemes`, while it lives.
// Listed among a test's sources, so that moc sees it.
class UrlRecorder : public QObject {
    Q_OBJECT

  public:
    explicit UrlRecorder(const QStringList& schemes) : schemes_(schemes) {
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override {
        for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened << url; }

  private:
    const QStringList schemes_;
};

}  // namespace tessarine::test
