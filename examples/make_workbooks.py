#!/usr/bin/env python3
"""Writes the example configuration workbook twice, as plant.xls (through Perl's
Spreadsheet::WriteExcel) and as plant.sxc (an OpenOffice.org 1.x zip built here),
from the one table below. Run it from anywhere; the files land beside it."""

import os
import subprocess
import sys
import zipfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))

# Sheets in workbook order; a cell is a text (str), a number (int or float) or
# None (empty).
SHEETS = [
    ("KVC-Global", [
        ["Version", 2],
        ["FileName", "plant"],
        ["Project", "Boiler house, heating plant"],
    ]),
    ("Pumps", [
        ["CLC", "CLN", "Name", "Addr", "Flow", "Text", "Remark", "In1", "In2", "In3"],
        ["A", 1, "p101", "1A0", 12.5, "Boiler pump 1", None, "I100", "I101"],
        ["A", 2, "p102", "1A8", 12.5, "Boiler pump 2", "standby", "I102"],
        ["B", 1, "P201", "1B0", 4.2, "Radiator circuit", None, "I110"],
        ["B", 5, "P202", "1B8", 4.25, "Floor heating", None, "I111", "I112", "I113"],
        ["C", 1, "P301", "1C0", 3, "Hot water", None, "I120"],
        ["AB", 3, "P401", "1D0", 0.9, "Boiler feed pump", None, "I130"],
        ["End"],
    ]),
    ("Valves", [
        ["CLC", "Name", "Station", "Addr", "Stroke", "Mode", "TextSym", "Label"],
        ["*", "v101", "192.168.10.21", "2C0", 85.5, "AUTO", "VlvTxt_V101", "Boiler mixing valve"],
        ["A", "V102", "192.168.10.22", "2C8", 100, "MANUAL", "VlvTxt_V102 ", "Boiler bypass"],
        ["B", "V201", "10.0.0.5", "2D0", 12.345, "AUTO", "VlvTxt_V201",
         "Radiator circuit mixing valve"],
        ["C", "V301", "10.0.0.6", "2D8", 50, "AUTO", "VlvTxt_V301", "Hot water mixer"],
        ["*End*"],
    ]),
    ("Alarms", [
        ["CLC", "Name", "Addr", "Prio", "Text"],
        ["*", "al_boiler_hot", 300, 1, "Boiler temperature too high"],
        ["A", "AL_P101", 301, 2, "Pump P101 failure"],
        ["C", "AL_P301", 302, 2, "Pump P301 failure"],
        ["B", "AL_FLOOR", 303, 3, "Floor heating too cold"],
        ["end"],
    ]),
    ("Zones", [
        ["CLC", "Name", "Addr", "Set1", "Set2", "Set3", "Limit1", "Limit2", "Limit3"],
        ["A", "Living", "400", 21, 18, 16, 24, 22, 20],
        ["B", "Office", "410", 20.5, 16, 12, 23, 21, 19],
        ["C", "Garage", "420", 10, 8, 5, 15, 15, 15],
        ["End"],
    ]),
]


def perl_text(s):
    return "'" + s.replace("\\", "\\\\").replace("'", "\\'") + "'"


def write_xls(path):
    lines = ["use strict;", "use Spreadsheet::WriteExcel;",
             "my $wb = Spreadsheet::WriteExcel->new(%s) or die;" % perl_text(path)]
    for name, rows in SHEETS:
        lines.append("{ my $ws = $wb->add_worksheet(%s);" % perl_text(name))
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                if value is None:
                    continue
                if isinstance(value, str):
                    lines.append("$ws->write_string(%d, %d, %s);" % (r, c, perl_text(value)))
                else:
                    lines.append("$ws->write_number(%d, %d, %r);" % (r, c, value))
        lines.append("}")
    lines.append("$wb->close() or die;")
    subprocess.run(["perl"], input="\n".join(lines).encode(), check=True)


def shown(value):
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def sxc_content():
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<office:document-content xmlns:office="http://openoffice.org/2000/office" '
           'xmlns:table="http://openoffice.org/2000/table" '
           'xmlns:text="http://openoffice.org/2000/text" '
           'office:class="spreadsheet" office:version="1.0">',
           '<office:body>']
    for name, rows in SHEETS:
        out.append('<table:table table:name="%s">' % escape(name, {'"': "&quot;"}))
        for row in rows:
            out.append("<table:table-row>")
            for value in row:
                if value is None:
                    out.append("<table:table-cell/>")
                elif isinstance(value, str):
                    out.append("<table:table-cell><text:p>%s</text:p></table:table-cell>"
                               % escape(value))
                else:
                    out.append('<table:table-cell table:value-type="float" table:value="%s">'
                               "<text:p>%s</text:p></table:table-cell>"
                               % (repr(value), shown(value)))
            out.append("</table:table-row>")
        out.append("</table:table>")
    out.append("</office:body></office:document-content>")
    return "\n".join(out)


MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="http://openoffice.org/2001/manifest">
 <manifest:file-entry manifest:media-type="application/vnd.sun.xml.calc" manifest:full-path="/"/>
 <manifest:file-entry manifest:media-type="text/xml" manifest:full-path="content.xml"/>
</manifest:manifest>
"""


def write_sxc(path):
    # Fixed dates keep the file the same from run to run.
    def entry(name, method):
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = method
        return info
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(entry("mimetype", zipfile.ZIP_STORED), "application/vnd.sun.xml.calc")
        z.writestr(entry("content.xml", zipfile.ZIP_DEFLATED), sxc_content())
        z.writestr(entry("META-INF/manifest.xml", zipfile.ZIP_DEFLATED), MANIFEST)


def main():
    write_xls(os.path.join(HERE, "plant.xls"))
    write_sxc(os.path.join(HERE, "plant.sxc"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
