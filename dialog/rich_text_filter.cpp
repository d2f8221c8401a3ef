#include "dialog/rich_text_filter.h"

#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>
#include <QVariant>

namespace tessarine {

namespace {

// Parses markup without loading anything, noting each resource the parse asks for.
class ResourceProbe : public QTextDocument {
  public:
    bool requested = false;

  protected:
    QVariant loadResource(int, const QUrl&) override {
        requested = true;
        return {};
    }
};

}  // namespace

bool markup_refers_to_resources(const QString& text) {
    ResourceProbe doc;
    doc.setHtml(text);  // style sheets are asked for while parsing
    if (doc.requested) return true;
    // Images and backgrounds are only asked for when laid out or painted.
    const QList<QTextFormat> formats = doc.allFormats();
    for (const QTextFormat& format : formats)
        if (format.isImageFormat() || format.hasProperty(QTextFormat::BackgroundImageUrl))
            return true;
    return false;
}

QString plain_rich_text(const QString& markup) {
    ResourceProbe doc;
    doc.setHtml(markup);
    QString text = doc.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    return QStringLiteral("<span>") + text.toHtmlEscaped().replace('\n', QStringLiteral("<br>")) +
           QStringLiteral("</span>");
}

}  // namespace tessarine
