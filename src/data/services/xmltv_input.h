#pragma once

#include <QByteArrayView>

#include <functional>
#include <memory>
#include <string>

namespace orvane {

// Streaming gzip inflation (several members in a row), one chunk of input at a time.
class GzipInflater
{
  public:
    // Receives each inflated piece; return false to stop.
    using Sink = std::function<bool(QByteArrayView piece)>;

    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // False on corrupt data or when the sink stopped.
    bool inflate(QByteArrayView input, const Sink &sink);
    // True when the input so far ends exactly at the end of a member.
    bool atMemberEnd() const { return m_memberEnded; }
    bool corrupt() const { return m_corrupt; }

  private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    std::string m_out;
    bool m_memberEnded = false;
    bool m_corrupt = false;
};

// Makes arbitrary bytes acceptable to an XML reader that insists on UTF-8: malformed sequences and
// characters XML forbids (C0 controls other than tab, LF, CR; U+FFFE, U+FFFF) become U+FFFD. A sequence cut
// by a chunk boundary is held back and completed by the next chunk.
class Utf8Repair
{
  public:
    // The repaired bytes; valid until the next call. final: no more input follows.
    QByteArrayView process(QByteArrayView input, bool final);

  private:
    std::string m_pending;
    std::string m_joined;
    std::string m_out;
};

} // namespace orvane
