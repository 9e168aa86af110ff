# The conversion that tormex does on the benchmark workload (bench/make_workload),
# written as a user would write it in GNU awk. Run it in the workload directory:
#
#   gawk -b -v base=B -v template=TPL.sr -f convert.awk DATA.TXT
#
# It writes B.sr, B1.sr, B2.sr ... (a blank line ends a section), each starting
# with the template's header part adjusted as tormex adjusts it, followed by one
# record line per data line, and shows every record line on standard output.
# Fields are cut by bytes (-b); each number goes through the printf format that
# comes nearest to its column's picture. What printf cannot do is not done:
# halves round to even instead of away from zero, there is no "%" for a number
# too wide, and a text is cut by bytes even inside a double-byte character.

BEGIN {
  RS = "\r\n"
  ORS = "\r\n"
  width = 10
  # Line 11 of TORMEX.MEM: the default text of each column ("測定" in Shift-JIS).
  split("\221\252\222\350,0,0,-,0,0,-,0,0,-,-", defaults, ",")

  # The header part, read once from the template: the version line, H1 to H30
  # (H3, H12 and H24 set to 0), the first two pair values, the kinds (the first
  # shown as 1), the layout line, the pictures without their quotes, the notes.
  getline line < template
  header = line ORS
  count = 0
  for (l = 1; l <= 10; l++) {
    getline line < template
    split(line, values, " ")
    for (j = 1; j <= 3; j++) h[++count] = values[j]
  }
  h[3] = h[12] = h[24] = 0
  for (i = 1; i <= 30; i += 3)
    header = header sprintf("%11.3f%11.3f%11.3f", h[i], h[i + 1], h[i + 2]) ORS
  getline line < template
  split(line, values, " ")
  header = header sprintf("%5.0f%5.0f", values[1], values[2]) ORS
  getline line < template
  kinds = split(line, values, " ")
  text = sprintf("%8d", 1)
  for (i = 2; i <= kinds; i++) text = text sprintf("%8d", values[i])
  header = header text ORS
  getline line < template
  header = header line ORS
  columns = h[2]
  notes = h[1] + h[4]
  for (i = 1; i <= columns + notes; i++) {
    getline line < template
    if (i <= columns) gsub(/^"|"$/, "", line)
    header = header line ORS
  }
  close(template)

  section = 0
  out = base ".sr"
  printf "%s", header > out
  open = 1
}

# Field k of the current line, or the column's default text when the line
# ends before it.
function field(k, column) {
  if (k * width <= len) return substr($0, (k - 1) * width + 1, width)
  if ((k - 1) * width < len) return substr($0, (k - 1) * width + 1)
  return defaults[column]
}

# "##,###": thousands separators, six positions.
function commas(x,    digits, grouped) {
  digits = sprintf("%.0f", x < 0 ? -x : x)
  grouped = ""
  while (length(digits) > 3) {
    grouped = "," substr(digits, length(digits) - 2) grouped
    digits = substr(digits, 1, length(digits) - 3)
  }
  return sprintf("%6s", (x < 0 ? "-" : "") digits grouped)
}

# "+##.##^^^^": a sign, two digits before the point, two after, and the
# exponent ("D" as tormex writes it for a number read from text).
function exponential(x,    magnitude, e, mantissa) {
  if (x == 0) return " +0.00D+00"
  magnitude = x < 0 ? -x : x
  e = int(log(magnitude) / log(10))
  if (10 ^ e > magnitude) e--
  e--
  mantissa = sprintf("%.2f", magnitude / 10 ^ e)
  if (mantissa + 0 >= 100) mantissa = sprintf("%.2f", magnitude / 10 ^ ++e)
  return sprintf("%s%5s", x < 0 ? "-" : "+", mantissa) sprintf("D%+03d", e)
}

# "######.#-": the sign after the number, a blank when it is not negative.
function trailingSign(x) {
  return x < 0 ? sprintf("%8.1f-", -x) : sprintf("%8.1f ", x)
}

$0 == "" {
  if (open) close(out)
  open = 0
  section++
  next
}

{
  if (!open) {
    out = base section ".sr"
    printf "%s", header > out
    open = 1
  }
  len = length($0)
  record = "\"" defaults[1] "\" " \
    sprintf("%10.2f", field(1, 2) + 0) \
    commas(field(2, 3) + 0) \
    sprintf("\"%-10.10s\" ", field(3, 4)) \
    exponential(field(4, 5) + 0) \
    sprintf("%4.0f", field(5, 6) + 0) \
    "\"" field(6, 7) "\" " \
    sprintf("%10.4f", field(7, 8) + 0) \
    trailingSign(field(8, 9) + 0) \
    sprintf("\"%-1.1s\" ", field(9, 10)) \
    sprintf("\"%-8.8s\" ", field(10, 11))
  print record > out
  print record
}
