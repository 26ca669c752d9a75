#pragma once

#include <QString>

namespace orvane::bench {

struct GuideShape
{
    int channels = 1000;
    int days = 7;
    quint32 seed = 1;
    qint64 startMs = 0; // first programmes start here (whole hour)
};

// Writes the same deterministic XMLTV guide as <base>.xml and <base>.xml.gz; returns the number of
// programme elements, or -1 when a file cannot be written.
qint64 writeGuide(const QString &base, const GuideShape &shape);

} // namespace orvane::bench
