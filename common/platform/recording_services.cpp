/*
 * Records each Services request in calls_ instead of acting on it. Open, start and help requests
 * return the succeeds_ flag set beforehand, and Beeps counts the recorded beeps.
 */
#include "common/platform/recording_services.h"

#include <algorithm>

int RecordingServices::Beeps() const
{
    // Counts over the whole record, so beeps from earlier steps of a test are included.
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [](const ServiceCall &c) { return c.kind == ServiceCall::Beep; }));
}

void RecordingServices::Beep()
{
    calls_.push_back({ServiceCall::Beep, {}, {}, {}});
}

bool RecordingServices::OpenWithDefaultProgram(const QString &path)
{
    calls_.push_back({ServiceCall::Open, path, {}, {}});
    return succeeds_;
}

bool RecordingServices::StartProgram(const QString &program, const QStringList &arguments, const QString &folder)
{
    calls_.push_back({ServiceCall::Start, program, arguments, folder});
    return succeeds_;
}

bool RecordingServices::ShowHelp(const QString &keyword)
{
    calls_.push_back({ServiceCall::Help, keyword, {}, {}});
    return succeeds_;
}
