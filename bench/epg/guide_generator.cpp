/*
 * Writes one deterministic XMLTV guide twice, as plain XML and as gzip. Each text piece goes
 * through Sink, which buffers it and writes the same bytes to both files. writeGuide draws
 * everything from one mt19937 seeded from the shape: first a pool of 3,000 titles, then the
 * channel elements, then each channel's programmes in turn. The draw order fixes the output, so
 * reordering any draw changes everything after it.
 */
#include "guide_generator.h"

#include <QDateTime>
#include <QStringList>

#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace orvane::bench {

namespace {

constexpr qint64 kMinute = 60'000;

const char *const kWords[] = {
    "news",    "world",  "night",   "live",   "story",  "family", "city",    "river",    "island", "secret",
    "house",   "garden", "kitchen", "race",   "match",  "final",  "season",  "history",  "ocean",  "planet",
    "love",    "war",    "music",   "dance",  "comedy", "crime",  "mystery", "north",    "south",  "winter",
    "summer",  "road",   "train",   "doctor", "school", "market", "forest",  "mountain", "star",   "dream",
    "journey", "empire", "kingdom", "battle", "rescue", "escape", "return",  "legend",   "game",   "show",
};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));
// Programme lengths in minutes. Repeats weight the draw, so an hour comes up three times in nine
// and the mean is 510 / 9, about 57 minutes.
const int kDurations[] = {15, 30, 30, 45, 60, 60, 60, 90, 120};

std::string stamp(qint64 ms, int offsetMinutes)
{
    // The instant is shifted by the offset and printed as UTC, then the offset is appended, so the
    // text names the same instant: noon UTC with offset -300 prints 070000 -0500.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms + offsetMinutes * kMinute, Qt::UTC);
    char sign = offsetMinutes < 0 ? '-' : '+';
    const int off = std::abs(offsetMinutes);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %c%02d%02d",
                  local.toString(u"yyyyMMddHHmmss"_qs).toLatin1().constData(), sign, off / 60, off % 60);
    return buf;
}

std::string words(std::mt19937 &rng, int count, bool capital)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        // Each word is one of the 50 in kWords; with capital set, only the first letter of the
        // first word is raised.
        std::string w = kWords[rng() % kWordCount];
        if (capital && i == 0)
            w[0] = char(std::toupper(uchar(w[0])));
        out += w;
    }
    return out;
}

class Sink
{
  public:
    // Both files are opened at once. ok() is false when either open failed, and the destructor
    // closes whichever did open.
    Sink(const QString &base)
        : m_plain(std::fopen((base + u".xml"_qs).toLocal8Bit().constData(), "wb")),
          m_gz(gzopen((base + u".xml.gz"_qs).toLocal8Bit().constData(), "wb6"))
    {
    }
    ~Sink()
    {
        if (m_plain)
            std::fclose(m_plain);
        if (m_gz)
            gzclose(m_gz);
    }
    bool ok() const { return m_plain && m_gz; }
    void write(const std::string &s)
    {
        m_buffer += s;
        // Text gathers in memory and goes out once it passes 1 MiB. The destructor does not flush,
        // so the owner must call flush after the last write or the tail is lost.
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    void flush()
    {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_plain);
        // The same bytes go to both files, so the two guides match once the gzip one is
        // decompressed.
        gzwrite(m_gz, m_buffer.data(), unsigned(m_buffer.size()));
        m_buffer.clear();
    }

  private:
    std::FILE *m_plain;
    gzFile m_gz;
    std::string m_buffer;
};

} // namespace

qint64 writeGuide(const QString &base, const GuideShape &shape)
{
    std::mt19937 rng(shape.seed);
    std::vector<std::string> titles;
    for (int i = 0; i < 3000; ++i)
        titles.push_back(words(rng, 1 + int(rng() % 4), true));

    Sink out(base);
    if (!out.ok())
        return -1;
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
              "<tv generator-info-name=\"orvane-bench\">\n");
    for (int c = 0; c < shape.channels; ++c) {
        out.write("  <channel id=\"Ch" + std::to_string(c) + ".bench\">\n    <display-name lang=\"en\">" +
                  words(rng, 2, true) + " " + std::to_string(c) +
                  "</display-name>\n    <icon src=\"http://logo.example/" + std::to_string(c) +
                  ".png\"/>\n  </channel>\n");
    }
    qint64 count = 0;
    const qint64 end = shape.startMs + shape.days * 24 * 60 * kMinute;
    for (int c = 0; c < shape.channels; ++c) {
        // Channels rotate through three offsets: +0100 for c mod 4 = 0, -0500 for 1, and +0000 for
        // 2 and 3.
        const int offset = (c % 4 == 0) ? 60 : (c % 4 == 1) ? -300 : 0;
        const std::string channel = "Ch" + std::to_string(c) + ".bench";
        // The first programme starts 0 to 59 minutes before startMs. Programmes follow back to
        // back until one would start at or after end, so the last may run past it.
        qint64 t = shape.startMs - qint64(rng() % 60) * kMinute;
        while (t < end) {
            const qint64 stop = t + kDurations[rng() % std::size(kDurations)] * kMinute;
            std::string p = "  <programme start=\"" + stamp(t, offset) + "\" stop=\"" + stamp(stop, offset) +
                            "\" channel=\"" + channel + "\">\n    <title lang=\"en\">" +
                            titles[rng() % titles.size()] + "</title>\n";
            // About eight programmes in ten get a description of 8 to 31 words ending in a period.
            // About one in two gets a category, and one in three an xmltv_ns episode number such
            // as "3.12.".
            if (rng() % 10 < 8)
                p += "    <desc lang=\"en\">" + words(rng, 8 + int(rng() % 24), true) + ".</desc>\n";
            if (rng() % 2)
                p += "    <category lang=\"en\">" + words(rng, 1, true) + "</category>\n";
            if (rng() % 3 == 0)
                p += "    <episode-num system=\"xmltv_ns\">" + std::to_string(rng() % 9) + "." +
                     std::to_string(rng() % 20) + ".</episode-num>\n";
            out.write(p + "  </programme>\n");
            ++count;
            t = stop;
        }
    }
    out.write("</tv>\n");
    // Writes out what is left in the buffer; returning before this would leave up to 1 MiB
    // unwritten.
    out.flush();
    return count;
}

} // namespace orvane::bench
