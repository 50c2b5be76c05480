/*
 * Labels count from 1 while channels count from 0: input channel 0 with "Input " gives "Input 1".
 */
#include "data/alarmsourcename.h"

QString CAlarmSourceName::Text(int alarmType, int channel, const QString& channelText, const QString& inputWord)
{
    const QString number = QString::number(channel + 1);
    if (IsAlarmInput(alarmType))
        return inputWord.trimmed() + QLatin1Char(' ') + number;
    return channelText + number;
}
