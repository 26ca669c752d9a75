#pragma once

#include "app_error.h"

#include <QString>

namespace orvane {

// A failure of the catalogue file that the user can act on: the disk is full, or the data folder cannot be
// written. The message is the technical one (for the log); the cause and folder let callers say it in the
// user's language.
class StorageError : public AppError
{
  public:
    enum class Cause { DiskFull, NotWritable };

    StorageError(Cause cause, QString folder, QString message)
        : AppError(std::move(message)), m_cause(cause), m_folder(std::move(folder))
    {
    }
    Cause cause() const { return m_cause; }
    // The folder that holds the catalogue file.
    const QString &folder() const { return m_folder; }
    void raise() const override { throw *this; }
    StorageError *clone() const override { return new StorageError(*this); }

  private:
    Cause m_cause;
    QString m_folder;
};

} // namespace orvane
