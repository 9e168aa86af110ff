#!/usr/bin/env python3
"""Writes the end-to-end cases under tests/e2e/cases/.

Each case is a directory with before/ (the starting tree), env, after/ (the
whole expected tree), stdout (the expected console bytes) and status, and
for a run with a limit on the size of the files it writes, fsize. Texts
here are written in UTF-8 for reading; the files get Shift-JIS and CR LF.
Every expected line below is written out by hand from the format rules:
nothing here runs the program. Run it again after editing a case:

    python3 tests/e2e/make_cases.py
"""

import pathlib
import shutil

CASES = pathlib.Path(__file__).resolve().parent / "cases"
CRLF = "\r\n"
# A report's address is the number of the source file that made the failing
# call and its line; the runner masks the line, which changes with every
# edit. The files of the main module that make the calls of these cases:
CONVERTER = "0012"
WRITER = "0013"


def sjis(text):
    return text.encode("cp932")


def lines(*items):
    """A text file: every line ended by CR LF."""
    return sjis("".join(item + CRLF for item in items))


def report(message, source=CONVERTER):
    """The failure report on a redirected console."""
    return CRLF + message + " in module tormex   at address " + source + ":????" + CRLF


def settings(data="DATA.TXT", base="KEKKA", template="MODEL", width="8", fields="0,1,2,0",
             defaults="P,,,-"):
    """The eleven lines of TORMEX.MEM: line 9 is a label, 10 and 11 the tables."""
    return lines("data file", data, "output base", base, "template", template, "field width",
                 width, "field numbers, then default texts", fields, defaults)


ZEROS = "      0.000      0.000      0.000"

# The template most cases use: four columns (column 2 numeric), H3 = 1 with
# four pair values, H12 = 5, H24 = 7, two note lines, and a record line of
# its own that is never read.
MODEL = [
    "Sorem DATA  Ver 2.0",
    "      1.000      4.000      1.000",
    "      1.000     12.500      0.250",
    "    100.000     -3.750      0.000",
    "      0.000      0.000      5.000",
    ZEROS,
    ZEROS,
    ZEROS,
    "      0.000      0.000      7.000",
    ZEROS,
    "      0.000      0.000      2.500",
    "   10   20   30   40",
    "       3       1       0       0",
    "   1   8   9   8  17   8  25   8",
    "@",
    "#####.##",
    "@",
    "@",
    "NOTE ONE",
    "測定データ　第１回",
    '"X"     9.00"ZZZZZZZZ" "-" ',
]

# What every output file made from MODEL starts with: H3, H12 and H24 as 0,
# the first two pair values, the first kind as 1. The C++ tests take their
# template from the same file.
MODEL_OUT = (pathlib.Path(__file__).resolve().parent / "model-header.txt").read_text(
    encoding="utf-8").splitlines()

# Record lines of MODEL with the default settings (field 1 numeric through
# "#####.##", field 2 as text, column 4 the default "-").
REC_WHOLE = '"P"    12.50"ABCDEFGH" "-" '
REC_1 = '"P"     1.00"AAAAAAAA" "-" '
REC_2 = '"P"     2.00"BBBBBBBB" "-" '
REC_3 = '"P"     3.00"CCCCCCCC" "-" '
DATA_WHOLE = "   12.5 ABCDEFGH"
DATA_1 = "       1AAAAAAAA"
DATA_2 = "       2BBBBBBBB"
DATA_3 = "       3CCCCCCCC"

cases = {}


def case(name, before, outputs=None, stdout=b"", status=0, env=("PATH=/usr/bin:/bin",),
         file_size_limit=None):
    after = dict(before)
    after.update(outputs or {})
    cases[name] = dict(before=before, after=after, stdout=stdout, status=status, env=env,
                       file_size_limit=file_size_limit)


def model_case(name, data, outputs, stdout, status=0, template=MODEL, file_size_limit=None,
               data_name="DATA.TXT", data_file=None, **setting):
    """A run with MODEL.sr or another template; data_name is the data file
    name in the settings, data_file the file that holds data."""
    before = {"TORMEX.MEM": settings(data=data_name, **setting), data_file or data_name: data,
              "MODEL.sr": lines(*template)}
    case(name, before, outputs, stdout, status, file_size_limit=file_size_limit)


# ---- Record lines ----

# The whole record line, read from a template whose values stand on their
# lines in another way (each value is a field read of its own), and a line
# with a negative number and Shift-JIS text.
model_case(
    "whole-record-line",
    lines(DATA_WHOLE, "  -3.456測定地点"),
    {"KEKKA.sr": lines(*MODEL_OUT, REC_WHOLE, '"P"    -3.46"測定地点" "-" ')},
    lines(REC_WHOLE, '"P"    -3.46"測定地点" "-" '),
    template=[
        "Sorem DATA  Ver 2.0",
        "1 4 1",
        "1,12.5,.25",
        "100 -3.75 0 0 0 5",
        "0 0 0 0 0 0",
        "0 0 0 0 0 7",
        "0 0 0 0 0",
        "2.5",
        "10 20 30 40",
        "3 1 0 0",
        "1 8 9 8 17 8 25 8",
        "@",
        "#####.##",
        "@",
        "@",
        "NOTE ONE",
        "測定データ　第１回",
    ],
)

# Width 8: whole fields, a field cut by the line end, a field beyond it,
# field number 0, numeric columns without a number, a line of blanks. The
# template has no note lines and a pair line read as 2.5 and -2.5.
FIELDS_TEMPLATE = [
    "Sorem DATA  Ver 2.0",
    "      0.000      5.000      0.000",
    *[ZEROS] * 9,
    "2.5 -2.5",
    "       0       0       0       1       0",
    "   1   8   9   8  17   8  25   8  33   8",
    "@",
    "@",
    "@",
    "###.#",
    "&  &",
]
FIELDS_OUT = [
    "Sorem DATA  Ver 2.0",
    "      0.000      5.000      0.000",
    *[ZEROS] * 9,
    "    3   -3",
    "       1       0       0       1       0",
    "   1   8   9   8  17   8  25   8  33   8",
    "@",
    "@",
    "@",
    "###.#",
    "&  &",
]
FIELDS_RECORDS = [
    '"R" "12345678" "   9.25x"   9.3"no  " ',
    '"R" "ABCDEFGH" "1234" %1234.0"no  " ',
    '"R" "ABCDEFGH" "d3"   0.0"no  " ',
    '"R" "ABCD" "d3"   0.0"no  " ',
    '"R" "ABCDEFGH" "xyz     "   0.0"no  " ',
    '"R" "        " "d3"   0.0"no  " ',
]
model_case(
    "field-cuts",
    lines("12345678   9.25x", "ABCDEFGH1234", "ABCDEFGH", "ABCD", "ABCDEFGHxyz     ", " " * 8),
    {"KEKKA.sr": lines(*FIELDS_OUT, *FIELDS_RECORDS)},
    lines(*FIELDS_RECORDS),
    template=FIELDS_TEMPLATE,
    fields="1,1,2,2,0",
    defaults="R,d2,d3,none,no",
)

# Width 7.5: field 1 is bytes 1 to 8, field 2 bytes 8 to 15, field 3 bytes
# 16 to 23, field 4 bytes 24 to 31; the last part of a field that the line
# cuts is round(len - (k - 1) x w) bytes, ties to even. A line of 22 bytes
# reaches the end of field 3, round(22.5), and still cuts its last byte.
FRACTIONAL_TEMPLATE = [
    "Sorem DATA  Ver 2.0",
    "      0.000      5.000      0.000",
    "      1.000      0.000      0.000",
    *[ZEROS] * 8,
    "    1    2",
    "       0       0       0       0       0",
    "   1   8   8   8  16   8  24   8  32   8",
    "@",
    "@",
    "@",
    "@",
    "@",
    "7.5 BYTES",
]
FRACTIONAL_RECORDS = [
    '"F" "ABCDEFGH" "HIJKLMNO" "PQRST" "def" ',
    '"F" "ABCDEFGH" "HIJKLMNO" "PQRSTUVW" "XYZ01234" ',
    '"F" "ABCDEFGH" "HIJKLMNO" "" "def" ',
    '"F" "ABCDEFGH" "HIJKLMNO" "P" "def" ',
    '"F" "ABCDEFG" "" "" "def" ',
    '"F" "ABCDEFGH" "HI" "" "def" ',
    '"F" "ABCDEFGH" "IJ" "" "def" ',
    '"F" "ABCDEFGH" "HIJKLMNO" "PQRSTUV" "def" ',
    '"F" "ABCDEFGH" "HIJKLMNO" "PQRSTUVW" "" ',
]
model_case(
    "fractional-width",
    lines("ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNO",
          "ABCDEFGHIJKLMNOP", "ABCDEFG", "ABCDEFGHI", "ABCDEFGHIJ", "ABCDEFGHIJKLMNOPQRSTUV",
          "ABCDEFGHIJKLMNOPQRSTUVW"),
    {"KEKKA.sr": lines(*FRACTIONAL_TEMPLATE[:2], "      1.000      0.000      0.000",
                       *FRACTIONAL_TEMPLATE[3:12], "       1       0       0       0       0",
                       *FRACTIONAL_TEMPLATE[13:], *FRACTIONAL_RECORDS)},
    lines(*FRACTIONAL_RECORDS),
    template=FRACTIONAL_TEMPLATE,
    width="7.5",
    fields="0,1,2,3,4",
    defaults="F,,,,def",
)

# On the console a record line of 80 characters or more is followed by an
# empty line; in the file it is not. Lines of 79 and 80 characters.
WIDTH_TEMPLATE = [
    "Sorem DATA  Ver 2.0",
    "      0.000      2.000      0.000",
    *[ZEROS] * 9,
    "    0    0",
    "       1       0",
    "   1 100   0   0",
    "@",
    "@",
]
LONG_72 = "0123456789" * 7 + "AB"
LONG_73 = "0123456789" * 7 + "ABC"
model_case(
    "console-line-width",
    lines(LONG_72, LONG_73),
    {"KEKKA.sr": lines(*WIDTH_TEMPLATE, '"R" "' + LONG_72 + '" ', '"R" "' + LONG_73 + '" ')},
    lines('"R" "' + LONG_72 + '" ', '"R" "' + LONG_73 + '" ', ""),
    template=WIDTH_TEMPLATE,
    width="100",
    fields="0,1",
    defaults="R",
)

# One column: the kinds line holds the 1 alone, the layout line two values,
# one picture line follows, and a record line is column 1 only.
ONE_COLUMN = [
    "Sorem DATA  Ver 2.0",
    "      0.000      1.000      0.000",
    *[ZEROS] * 9,
    "    0    0",
    "       1",
    "   1   8",
    "&  &",
]
model_case("one-column", lines("ABCDEFGH", "IJ"),
           {"KEKKA.sr": lines(*ONE_COLUMN, '"P   " ', '"P   " ')},
           lines('"P   " ', '"P   " '), template=ONE_COLUMN)

# ---- Sections ----

model_case("empty-data-file", b"", {"KEKKA.sr": lines(*MODEL_OUT)}, b"")

model_case(
    "leading-blank-line",
    lines("", DATA_1, DATA_2),
    {"KEKKA.sr": lines(*MODEL_OUT), "KEKKA1.sr": lines(*MODEL_OUT, REC_1, REC_2)},
    lines(REC_1, REC_2),
)

# Two blank lines: the second section is numbered 2, no file 1. The last
# line has no line end.
model_case(
    "two-blank-lines",
    lines(DATA_1, "", "") + sjis(DATA_2),
    {"KEKKA.sr": lines(*MODEL_OUT, REC_1), "KEKKA2.sr": lines(*MODEL_OUT, REC_2)},
    lines(REC_1, REC_2),
)

# A blank last line ends the conversion normally.
model_case(
    "blank-last-line",
    lines(DATA_1, DATA_2, ""),
    {"KEKKA.sr": lines(*MODEL_OUT, REC_1, REC_2)},
    lines(REC_1, REC_2),
)

# Section 99 still fits eight bytes after a six-byte base; section 100 does
# not, and is refused with its name, directory part kept. Earlier files are
# complete.
# ABCDEF100.srのファイル名が長すぎます
case(
    "section-name-too-long",
    {
        "TORMEX.MEM": settings(base="OUT\\ABCDEF"),
        "DATA.TXT": lines(DATA_1, *[""] * 99, DATA_2, "", DATA_3),
        "MODEL.sr": lines(*MODEL),
        "OUT/KEEP.TXT": lines("keep"),
    },
    {"OUT/ABCDEF.sr": lines(*MODEL_OUT, REC_1), "OUT/ABCDEF99.sr": lines(*MODEL_OUT, REC_2)},
    lines(REC_1, REC_2, "OUT\\ABCDEF100.srのファイル名が長すぎます"),
    status=1,
)

# ---- Template versions ----

for name, first_line in (("version-2.10-accepted", "Sorem DATA  Ver 2.10"),
                         ("version-10.0-accepted", "Sorem DATA  Ver 10.0")):
    model_case(name, lines(DATA_WHOLE), {"KEKKA.sr": lines(*MODEL_OUT, REC_WHOLE)},
               lines(REC_WHOLE), template=[first_line, *MODEL[1:]])

# 対応してないDATA Verです; nothing is written.
for name, first_line in (("version-1.9-refused", "Sorem DATA  Ver 1.9"),
                         ("version-2.0-blanks-refused", "Sorem DATA  Ver 2.0  ")):
    model_case(name, lines(DATA_WHOLE), {}, lines("対応してないDATA Verです"), status=1,
               template=[first_line, *MODEL[1:]])

# ---- Template capacities ----

# Fifty columns (the first kind 2, written as 1), 100 layout values, 30
# note lines (H1 + H4 = 10 + 20), fields of width 1; columns 49 and 50 have
# no settings entry: field number 0, an empty default text.
WIDE_HEAD = [
    "Sorem DATA  Ver 2.0",
    "     10.000     50.000      0.000",
    "     20.000      0.000      0.000",
    *[ZEROS] * 8,
]
WIDE_BODY = [
    "".join("%4d" % i for i in range(1, 101)),
    *["!"] * 50,
    *["NOTE %d" % i for i in range(1, 31)],
]
WIDE_RECORD = ('"R" ' + "".join('"%s" ' % c for c in
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu") + '" " " " ')
WIDE_FIELDS = ",".join(str(i) for i in range(0, 48))
model_case(
    "fifty-columns-thirty-notes",
    lines("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu"),
    {"KEKKA.sr": lines(*WIDE_HEAD, "    1    2", "       1" + "       0" * 49, *WIDE_BODY,
                       WIDE_RECORD)},
    lines(WIDE_RECORD, ""),
    template=[*WIDE_HEAD, "    1    2", "       2" + "       0" * 49, *WIDE_BODY],
    width="1",
    fields=WIDE_FIELDS,
    defaults="R",
)

# MODEL.srの見出し値が範囲外です; no output file.
OUT_OF_RANGE = lines("MODEL.srの見出し値が範囲外です")
model_case(
    "fifty-one-columns-refused",
    lines("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu"),
    {},
    OUT_OF_RANGE,
    status=1,
    template=[WIDE_HEAD[0], "     10.000     51.000      0.000", *WIDE_HEAD[2:], "    1    2",
              "       2" + "       0" * 50, *WIDE_BODY, "!"],
    width="1",
    fields=WIDE_FIELDS,
    defaults="R",
)

# A note count far beyond the Integer range gets the message, not "Overflow".
model_case("huge-note-count-refused", lines(DATA_WHOLE), {}, OUT_OF_RANGE, status=1,
           template=[MODEL[0], MODEL[1], "1E+30 12.5 .25", *MODEL[3:]])

# Counts far below zero mean no items: H3 = -20000 reads no pair value and
# H1 + H4 = -39999 no note line, where rounding them would overflow.
model_case(
    "negative-counts",
    lines(DATA_WHOLE),
    {"KEKKA.sr": lines(MODEL_OUT[0], MODEL_OUT[1], " -40000.000     12.500      0.250",
                       *MODEL_OUT[3:11], "    0    0", *MODEL_OUT[12:18], REC_WHOLE)},
    lines(REC_WHOLE),
    template=[MODEL[0], "      1.000      4.000 -20000.000", " -40000.000     12.500      0.250",
              *MODEL[3:11], *MODEL[12:18]],
)

# H2 = 0.5 rounds to no column at all.
model_case("no-column-refused", lines(DATA_WHOLE), {}, OUT_OF_RANGE, status=1,
           template=[MODEL[0], "      1.000      0.500      1.000", *MODEL[2:]])

# ---- Failures with the output they leave ----

# Three note lines called for, two present: "Input past end of file" while
# the template is read; no output file.
model_case("truncated-template", lines(DATA_WHOLE), {}, sjis(report("Input past end of file")),
           status=255, template=[MODEL[0], MODEL[1], "      2.000     12.500      0.250",
                                 *MODEL[3:20]])

# A negative field number: the start position of its field is below 1.
# Column 1 is written to the file and the console before the failure.
model_case(
    "negative-field-number",
    lines(DATA_WHOLE),
    {"KEKKA.sr": lines(*MODEL_OUT) + sjis('"P" ')},
    sjis('"P" ' + report("Illegal function call")),
    status=255,
    fields="0,-1,2,0",
)

# Field number -32768 in column 3: (k - 1) x w is formed from -32769, below
# the Integer range. Widths 0.5 and 1 put the field's start below 1, at
# round(-16383.5) = -16384 and -32768. With width -0.5 the field ends at
# 16384: a short line gives the default text, since round(-32769 x -0.5) =
# 16384 is not below its length, and a line of 16,400 bytes gives the
# field's 0 bytes from byte 16,386, positions worked out before the first
# line.
LOWEST_RECORD = '"P"     0.00'
for name, width in (("half", "0.5"), ("whole", "1")):
    model_case(
        "lowest-field-number-" + name + "-width",
        lines(DATA_WHOLE),
        {"KEKKA.sr": lines(*MODEL_OUT) + sjis(LOWEST_RECORD)},
        sjis(LOWEST_RECORD + report("Illegal function call")),
        status=255,
        width=width,
        fields="0,0,-32768,0",
        defaults="P,,d3,-",
    )
LOWEST_RECORDS = [LOWEST_RECORD + '"d3" "-" ', LOWEST_RECORD + '"" "-" ']
model_case(
    "lowest-field-number-negative-width",
    lines(DATA_WHOLE, "0123456789" * 1640),
    {"KEKKA.sr": lines(*MODEL_OUT, *LOWEST_RECORDS)},
    lines(*LOWEST_RECORDS),
    width="-0.5",
    fields="0,0,-32768,0",
    defaults="P,,d3,-",
)

# A text column whose picture has a numeric field: the literal text before
# the field reaches the file, then "Type mismatch"; the console, written
# after the file, does not get that piece.
MISMATCH = [*MODEL[:16], "Nr ##", *MODEL[17:]]
model_case(
    "mismatched-picture",
    lines(DATA_WHOLE),
    {"KEKKA.sr": lines(*MODEL_OUT[:16], "Nr ##", *MODEL_OUT[17:]) + sjis('"P"    12.50"Nr ')},
    sjis('"P"    12.50' + report("Type mismatch")),
    status=255,
    template=MISMATCH,
)


# A field position beyond the Integer range: round(10 x 5000) overflows
# once column 1 has been written.
model_case(
    "field-position-overflow",
    lines(DATA_WHOLE),
    {"KEKKA.sr": lines(*MODEL_OUT) + sjis('"P" ')},
    sjis('"P" ' + report("Overflow")),
    status=255,
    width="5000",
    fields="0,10,2,0",
)

# A text column whose picture has no field: its literal text reaches the
# file, then "Illegal function call".
NO_FIELD = [*MODEL[:16], "abc", *MODEL[17:]]
model_case(
    "picture-without-field",
    lines(DATA_WHOLE),
    {"KEKKA.sr": lines(*MODEL_OUT[:16], "abc", *MODEL_OUT[17:]) + sjis('"P"    12.50"abc" ')},
    sjis('"P"    12.50' + report("Illegal function call")),
    status=255,
    template=NO_FIELD,
)

# The end sequence never raises a second failure: after "Type mismatch" the
# disk has room for 514 bytes only, so the pending bytes of the output file
# are written in part and the error of that write is dropped.
model_case(
    "full-disk-after-a-failure",
    lines(DATA_WHOLE),
    {"KEKKA.sr": (lines(*MODEL_OUT[:16], "Nr ##", *MODEL_OUT[17:]) + sjis('"P"    12.50"Nr '))[:514]},
    sjis('"P"    12.50' + report("Type mismatch")),
    status=255,
    template=MISMATCH,
    file_size_limit=514,
)

# A disk that takes all but one byte of the first full buffer (64 KiB):
# the record pieces put the end of a column, or of a line, exactly at the
# buffer's end. The piece that fills the buffer is handed to the file at
# once, so its refused write fails with it: the console stops before that
# column, or after the line's bytes but before its line end.
BUFFER_SIZE = 64 * 1024


def filling_records(bytes_before, last_piece):
    """Data lines and their record lines that fill the file from
    bytes_before to BUFFER_SIZE, ending with the last record's text column
    (last_piece="column") or its line end ("line"). A record of MODEL with
    the default settings is 21 bytes and its text field (up to 8 bytes)."""
    target = BUFFER_SIZE - bytes_before
    last = 8
    rest = target - (15 + last if last_piece == "column" else 0)
    count = -(-rest // 29)
    short = 29 * count - rest
    fields = []
    for i in range(count):
        cut = min(8, short)
        short -= cut
        fields.append("ABCDEFGH"[:8 - cut])
    if last_piece == "column":
        fields.append("ABCDEFGH"[:last])
    data = ["   12.5 " + field for field in fields]
    records = ['"P"    12.50"' + field + '" "-" ' for field in fields]
    return data, records


HEADER_BYTES = len(lines(*MODEL_OUT))
for last_piece in ("column", "line"):
    data, records = filling_records(HEADER_BYTES, last_piece)
    whole = lines(*MODEL_OUT, *records)
    if last_piece == "column":
        assert len(lines(*MODEL_OUT, *records[:-1])) + 15 + 8 == BUFFER_SIZE
        console = lines(*records[:-1]) + sjis('"P"    12.50')
    else:
        assert len(whole) == BUFFER_SIZE
        console = lines(*records[:-1]) + sjis(records[-1])
    model_case(
        "full-disk-where-a-" + ("column" if last_piece == "column" else "line-end") + "-fills-the-buffer",
        lines(*data),
        {"KEKKA.sr": whole[:BUFFER_SIZE - 1]},
        console + sjis(report("Disk full")),
        status=255,
        file_size_limit=BUFFER_SIZE - 1,
    )

# The text data file is open while the output files are made: an output
# base that names it under another spelling (DATA.sr for DATA.SR) is
# refused, and the data file stays as it was.
model_case("data-file-as-output-refused", lines(DATA_WHOLE), {},
           sjis(report("File already open", WRITER)), status=255, data_name="DATA.SR", base="DATA")

# An empty data file name passes the file check, since it matches any file of
# the current directory, and is refused when it is opened; so is a name with
# wildcards. The template has been read by then; no output file is made.
model_case("empty-data-file-name", lines(DATA_WHOLE), {},
           sjis(report("Bad file name or number")), status=255, data_name="", data_file="DATA.TXT")
model_case("wildcard-data-file-name", lines(DATA_WHOLE), {}, sjis(report("Bad file name")),
           status=255, data_name="*.TXT", data_file="DATA.TXT")


def write_tree(root, files):
    for relative, data in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def main():
    if CASES.exists():
        shutil.rmtree(CASES)
    for name, c in sorted(cases.items()):
        directory = CASES / name
        write_tree(directory / "before", c["before"])
        write_tree(directory / "after", c["after"])
        (directory / "stdout").write_bytes(c["stdout"])
        (directory / "status").write_text("%d\n" % c["status"])
        (directory / "env").write_text("".join(line + "\n" for line in c["env"]))
        if c["file_size_limit"] is not None:
            (directory / "fsize").write_text("%d\n" % c["file_size_limit"])
    print("%d cases in %s" % (len(cases), CASES))


if __name__ == "__main__":
    main()
