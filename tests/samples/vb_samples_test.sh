#!/usr/bin/env bash
# The VB6 and VBA samples cannot be compiled here, so their files are checked as the IDE would
# read them: CRLF line ends and ASCII only, every module's VB_Name as the project names it, and
# the project's reference, the class and the ProgID as the type library declares them.
# Usage: vb_samples_test.sh <source root>
set -uo pipefail
root=$1
examples=$root/examples
idl=$root/src/idl/PBrisel3.idl
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Line ends: every LF preceded by CR, no CR elsewhere, the last line ended; 7-bit text only.
for file in "$examples"/vb6/* "$examples"/vba/* "$examples"/handler-template.txt; do
  name=${file#"$examples"/}
  lf=$(tr -cd '\n' <"$file" | wc -c)
  crlf=$(grep -c $'\r$' "$file")
  cr=$(tr -cd '\r' <"$file" | wc -c)
  [ "$lf" -gt 0 ] && [ "$crlf" -eq "$lf" ] && [ "$cr" -eq "$lf" ] || fail "$name: not CRLF throughout (LF $lf, CR LF $crlf, CR $cr)"
  [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$name: last line without CR LF"
  LC_ALL=C grep -q '[^[:print:][:space:]]' "$file" && fail "$name: bytes outside printable ASCII"
done

# The attribute that names a module, class or form: "Attribute VB_Name = "<name>"".
vb_name() { tr -d '\r' <"$1" | sed -n 's/^Attribute VB_Name = "\(.*\)"$/\1/p'; }

# The library's identity as the IDL declares it: the uuid and version before "library PBrisel3".
library_attributes=$(tr -d '\r' <"$idl" | sed -n '/^\[/,/^library /p' | tr -d ' \n')
libid=$(echo "$library_attributes" | sed -n 's/.*uuid(\([0-9A-Fa-f-]*\)).*/\1/p' | tr 'a-f' 'A-F')
version=$(echo "$library_attributes" | sed -n 's/.*version(\([0-9.]*\)).*/\1/p')
library=$(tr -d '\r' <"$idl" | sed -n 's/^library \([A-Za-z0-9_]*\).*/\1/p')
coclass=$(tr -d '\r' <"$idl" | sed -n 's/^ *coclass \([A-Za-z0-9_]*\).*/\1/p')
[ -n "$libid" ] && [ -n "$version" ] && [ "$library" = PBrisel3 ] && [ "$coclass" = CBrisel3 ] ||
  fail "cannot read the library from $idl ($libid, $version, $library, $coclass)"

# VB6 project: the reference line VB6 writes for the library (major.minor in hex, locale 0).
vbp=$examples/vb6/Payroll.vbp
major=${version%%.*}
minor=${version#*.}
reference=$(printf 'Reference=*\\G{%s}#%x.%x#0#' "$libid" "$major" "$minor")
line=$(tr -d '\r' <"$vbp" | grep -F "{$libid}")
case "$line" in
  "$reference"*"#$library") ;;
  *) fail "Payroll.vbp: reference '$line' is not '$reference<path>#$library'" ;;
esac

# Every file of the project is listed, and every listed one is there with the name listed.
listed=0
while IFS= read -r entry; do
  kind=${entry%%=*}
  value=${entry#*=}
  case "$kind" in
    Module | Class)
      name=${value%%;*}
      file=${value#*; }
      ;;
    Form)
      file=$value
      name=$(basename "$file" .frm)
      ;;
    *) continue ;;
  esac
  listed=$((listed + 1))
  [ -f "$examples/vb6/$file" ] || { fail "Payroll.vbp lists $file, which is missing"; continue; }
  [ "$(vb_name "$examples/vb6/$file")" = "$name" ] || fail "$file: VB_Name is not $name"
done < <(tr -d '\r' <"$vbp")
[ "$listed" -eq "$(find "$examples/vb6" -name '*.bas' -o -name '*.cls' -o -name '*.frm' | wc -l)" ] ||
  fail "Payroll.vbp does not list every module of examples/vb6"
tr -d '\r' <"$vbp" | grep -qx 'Startup="Sub Main"' || fail "Payroll.vbp: does not start with Sub Main"
grep -q '^Sub Main()' <(tr -d '\r' <"$examples/vb6/modMain.bas") || fail "modMain.bas: no Sub Main"

# VBA: each export names itself as its file does; both bindings name the class and ProgID.
for file in "$examples"/vba/*.bas "$examples"/vba/*.cls; do
  [ "$(vb_name "$file")" = "$(basename "${file%.*}")" ] || fail "${file#"$examples"/}: VB_Name is not its file name"
done
for file in "$examples/vba/modPayroll.bas" "$examples/vb6/modMain.bas"; do
  grep -q "New $library\\.$coclass\$" <(tr -d '\r' <"$file") || fail "${file#"$examples"/}: no New $library.$coclass"
done
grep -q "CreateObject(\"$library\\.$coclass\")" <(tr -d '\r' <"$examples/vba/modPayroll.bas") ||
  fail "vba/modPayroll.bas: no CreateObject(\"$library.$coclass\")"
grep -q '^Public Property Get EXEName() As String$' <(tr -d '\r' <"$examples/vba/CExeName.cls") ||
  fail "vba/CExeName.cls: no EXEName property"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "VB6 and VBA samples: all checks passed"
