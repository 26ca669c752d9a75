#include "xmltv_input.h"

namespace orvane {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of a valid UTF-8 sequence starting at p (lead byte >= 0x80); 0 when the bytes end inside a valid
// prefix; -k when the first k bytes are an invalid (maximal) subpart.
int sequenceLength(const unsigned char *p, qsizetype avail)
{
    const unsigned char c = p[0];
    int need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
    } else if (c == 0xED) { // no UTF-16 surrogates
        need = 2;
        hi = 0x9F;
    } else if (c == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {
        need = 3;
        hi = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        if (k >= avail)
            return 0;
        if (p[k] < lo || p[k] > hi)
            return -k;
        lo = 0x80;
        hi = 0xBF;
    }
    if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) // U+FFFE, U+FFFF
        return -3;
    return need + 1;
}

} // namespace

QByteArrayView Utf8Repair::process(QByteArrayView input, bool final)
{
    const char *data = input.data();
    qsizetype size = input.size();
    if (!m_pending.empty()) {
        m_joined.assign(m_pending);
        m_joined.append(input.data(), size_t(input.size()));
        m_pending.clear();
        data = m_joined.data();
        size = qsizetype(m_joined.size());
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    bool repaired = false;
    qsizetype copied = 0;
    auto replace = [&](qsizetype at, qsizetype length) {
        if (!repaired) {
            repaired = true;
            m_out.assign(data, size_t(at));
        } else {
            m_out.append(data + copied, size_t(at - copied));
        }
        m_out.append(kReplacement, 3);
        copied = at + length;
    };

    qsizetype i = 0;
    qsizetype end = size;
    while (i < size) {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x80) {
            ++i;
        } else if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r')
                replace(i, 1);
            ++i;
        } else {
            const int length = sequenceLength(bytes + i, size - i);
            if (length > 0) {
                i += length;
            } else if (length < 0) {
                replace(i, -length);
                i += -length;
            } else if (final) {
                replace(i, size - i);
                i = size;
            } else {
                m_pending.assign(data + i, size_t(size - i));
                end = i;
                break;
            }
        }
    }
    if (!repaired)
        return QByteArrayView(data, end);
    m_out.append(data + copied, size_t(end - copied));
    return QByteArrayView(m_out.data(), qsizetype(m_out.size()));
}

} // namespace orvane
