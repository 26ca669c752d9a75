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
    // The gzip magic bytes 1f 8b, whatever the headers said.
    static bool hasMagic(QByteArrayView bytes)
    {
        return bytes.size() >= 2 && quint8(bytes[0]) == 0x1f && quint8(bytes[1]) == 0x8b;
    }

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

} // namespace orvane
