# For the scripts' tests to source: missing_lines WANT FILE prints " [LINE]" for each line of
# WANT ("|" between them) that FILE lacks; a line that begins with "*" may stand inside one, and
# one that begins with "=" must be there exactly once (a report that repeats a line says it
# twice as often as it happened).
missing_lines() {
  local want="$1" file="$2" line lines
  IFS='|' read -r -a lines <<<"$want"
  for line in "${lines[@]}"; do
    if [[ "$line" == '*'* ]]; then
      grep -qF -- "${line#'*'}" "$file" || printf ' [%s]' "$line"
    elif [[ "$line" == '='* ]]; then
      [ "$(grep -cxF -- "${line#'='}" "$file")" = 1 ] || printf ' [%s, once]' "${line#'='}"
    else
      grep -qxF -- "$line" "$file" || printf ' [%s]' "$line"
    fi
  done
}
