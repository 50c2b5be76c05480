/*
 * Builds the XML text in memory by appending one string fragment per entry, so the size of a
 * document grows linearly with the count passed in. Both functions number their entries from the
 * loop index, which keeps ids unique and makes equal counts give identical bytes.
 */
#pragma once

#include <QByteArray>

// Large data-folder documents for the benchmarks: a viewinfo.xml of `groups` view groups with one
// view each, and a MonitorScheme.xml of `plans` tour plans with one task each.
inline QByteArray MakeViewInfo(int groups)
{
    // Groups take ids 0 to groups-1 and views continue from there, so 2 * groups lies above every
    // id used: 3 groups give groups 0-2, views 3-5 and a MaxID of 6.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ViewInfo>\n    <MaxID value=\""
        + QByteArray::number(2 * groups) + "\" />\n    <ViewGroud>\n";
    for (int i = 0; i < groups; ++i)
        xml += "        <Groud id=\"" + QByteArray::number(i) + "\" Name=\"Group " + QByteArray::number(i) + "\" />\n";
    xml += "    </ViewGroud>\n    <View>\n";
    for (int i = 0; i < groups; ++i)
        xml += "        <monitor id=\"" + QByteArray::number(groups + i) + "\" Groudid=\"" + QByteArray::number(i)
            + "\" ScreenNumber=\"4\" Name=\"View " + QByteArray::number(i)
            + "\">\n            <Wnd WndNo=\"0\" RealPlayType=\"1\" DevID=\"10\" ChannelNo=\"0\" PlayStatus=\"1\" "
              "ShowType=\"0\" NerverFocus=\"0\" />\n        </monitor>\n";
    xml += "    </View>\n</ViewInfo>\n";
    return xml;
}

inline QByteArray MakeMonitorScheme(int plans)
{
    // Plans are numbered from 1, so idCreator equals the last plan id; with 0 plans the list is
    // empty.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MonitorScheme>\n    <Plans idCreator=\""
        + QByteArray::number(plans) + "\">\n";
    for (int i = 1; i <= plans; ++i)
        xml += "        <Plan idPlan=\"" + QByteArray::number(i) + "\" name=\"Plan " + QByteArray::number(i)
            + "\">\n            <Task id=\"1\" name=\"Gate\" windows=\"1\" time=\"10\">\n"
              "                <Window wndNO=\"1\">\n                    <Channel id=\"10\" no=\"0\" subStream=\"1\" "
              "timeSpan=\"10\" presetPos=\"0\" />\n                </Window>\n            </Task>\n        </Plan>\n";
    xml += "    </Plans>\n</MonitorScheme>\n";
    return xml;
}
