#pragma once

#include <QString>

namespace orvane {

// Copies the apply script `name` from the resources into the work folder and returns its path; throws
// AppError when it cannot be written (the update must not end the application without a script running).
QString writeApplyScript(const QString &name, const QString &workFolder);

} // namespace orvane
