#pragma once

#include "gzip_inflater.h"

#include <QByteArrayView>

#include <functional>
#include <memory>
#include <string>

namespace orvane {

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
