#pragma once

#include "catalog_models.h"

#include <QCoro/QCoroTask>

namespace orvane {

class SourceValidator
{
  public:
    // The one normalisation of a server address: trimmed, "http://" added when no scheme, trailing "/"
    // removed, and what a browser would percent-encode (a space, "|", a lone "%") encoded.
    static QString normalizeServerUrl(const QString &text);
    // An http or https address with a host, parsed as a browser does (see parseUserAddress).
    static bool isValidHttpUrl(const QString &text);
    // Never fails: every problem becomes a result with ok false.
    static QCoro::Task<XtreamValidationResult> validateXtream(QString serverUrl, QString username,
                                                              QString password);
};

} // namespace orvane
