#pragma once

#include "catalog_models.h"

#include <QCoro/QCoroTask>

namespace orvane {

class SourceValidator
{
  public:
    // The one normalisation of a server address: trimmed, "http://" added when no scheme, trailing "/"
    // removed.
    static QString normalizeServerUrl(const QString &text);
    static bool isValidHttpUrl(const QString &text);
    // Never fails: every problem becomes a result with ok false.
    static QCoro::Task<XtreamValidationResult> validateXtream(QString serverUrl, QString username,
                                                              QString password);
};

} // namespace orvane
