#pragma once

#include <QString>

namespace tessarine {

// True when rich text refers to resources a label would load (images, backgrounds,
// style sheets). Nothing is loaded to find out.
bool markup_refers_to_resources(const QString& text);

// The text of `markup` without its markup, as rich text that refers to nothing.
QString plain_rich_text(const QString& markup);

}  // namespace tessarine
