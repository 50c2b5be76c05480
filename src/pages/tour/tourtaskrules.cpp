/*
 * Checks and clamps what is typed for a tour task; the functions are static and keep no state, so
 * a caller gets only a message key, a number or a picture path back.
 */
#include "pages/tour/tourtaskrules.h"

#include "core/initlanguage.h"
#include "data/xmltask.h"

QString CTourTaskRules::TaskError(const QString& name, const QString& time)
{
    if (name.isEmpty())
        return QStringLiteral(LANG_KEY("TourTask.input Task Name!"));
    bool ok = false;
    const int seconds = time.toInt(&ok, 10);
    // toInt clears ok for text such as "12s" or a number beyond the int range, so both are refused
    // like "0".
    if (time.isEmpty() || !ok || seconds <= 0)
        return QStringLiteral(LANG_KEY("TourTask.input Task Time!"));
    if (name.size() > kMaxTaskNameChars || name.toUtf8().size() > XMLTask::NameBytes - 1)
        return QStringLiteral(LANG_KEY("TourTask.Task Name too long!"));
    return QString();
}

int CTourTaskRules::ClampDwell(const QString& text)
{
    bool ok = false;
    // Read as 64 bits so that 5000000000 still parses and becomes 43200 instead of falling back to
    // 5.
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < kMinDwell)
        return kMinDwell;
    return int(qMin<qlonglong>(value, kMaxDwell));
}

bool CTourTaskRules::DwellExceedsTask(const XMLTask& task)
{
    for (int i = 0; i < task.GetWindowCount() && i < XMLTask::MaxWindows; ++i) {
        XMLWindow* window = task.GetWindow(i);
        if (window && window->GetTotalTimeSpan() > task.GetTime())
            return true;
    }
    return false;
}

QString CTourTaskRules::SplitPicture(int windows)
{
    switch (windows) {
    case 1:
    case 4:
    case 6:
    case 8:
    case 9:
    case 16:
    case 25:
    case 36:
    case 64: return QStringLiteral("/TourTask/%1.png").arg(windows);
    default: return QString();
    }
}
