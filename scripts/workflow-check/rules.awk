# The rules of scripts/check-workflow.sh that the workflow schema cannot
# see, over one workflow file. Prints one line a finding: "ok WHAT" for a
# rule that holds, "note WHAT" for a pin still to be made (pins.txt), and
# the fault otherwise. Variables: labels (runner-labels.txt's lines), pins
# (pins.txt's lines: ACTION RELEASE SHA). It reads the layout this
# project's workflows keep: jobs at two spaces, their keys at four, a step
# opening with "- " at six, block scalars ("run: |", "path: |") indented
# below their key.

function indent_of(line) { match(line, /^ */); return RLENGTH }
function value_of(line) { sub(/^[^:]*:[ ]*/, "", line); sub(/[ ]+#.*$/, "", line); return line }
function fault(text) { print text; faults++ }

# The end of a step: its rules over what it held.
function end_step() {
    if (!in_step) return
    if (step_shell == "" && step_run != "" && default_shell != "bash")
        fault("job " job ", step '" step_name "': runs under the default shell (sh -e in a container), not bash " \
              "with -e and pipefail (defaults: run: shell: bash)")
    if (step_shell == "pwsh" && step_run != "" && step_first_run !~ /^\$PSNativeCommandUseErrorActionPreference = \$true$/)
        fault("job " job ", step '" step_name "': its PowerShell block does not begin with " \
              "$PSNativeCommandUseErrorActionPreference = $true (a failing program would not stop it)")
    if (step_uses ~ /^actions\/checkout@/ && !step_no_credentials)
        fault("job " job ", step '" step_name "': the checkout keeps its token in .git/config (persist-credentials: false)")
    if (step_run ~ /check[\\\/][A-Za-z0-9_-]+\.exe/) {
        if (step_timeout == "")
            fault("job " job ", step '" step_name "': runs a check without timeout-minutes")
        else if (job_timeout != "" && step_timeout + 0 >= job_timeout + 0)
            fault("job " job ", step '" step_name "': its timeout-minutes (" step_timeout \
                  ") is not below its job's (" job_timeout ")")
        else bounded++
    }
    in_step = 0
}

BEGIN {
    n = split(labels, l, "\n")
    for (i = 1; i <= n; i++) if (l[i] != "") known_label[l[i]] = 1
    n = split(pins, p, "\n")
    for (i = 1; i <= n; i++) {
        if (split(p[i], f, " ") < 3) continue
        pin_release[f[1]] = f[2]
        pin_sha[f[1]] = f[3]
    }
}

{
    line = $0
    ind = indent_of(line)
    text = substr(line, ind + 1)
}

# The folder the ZIPs are unzipped into (in a run block).
match(text, /-DestinationPath +[^ ]+/) {
    v = substr(text, RSTART, RLENGTH)
    sub(/-DestinationPath +/, "", v)
    unzip_dir = v
}

# Inside a block scalar: its lines, until one at the key's indentation.
in_block && (text == "" || ind > block_indent) {
    if (block_kind == "run") {
        step_run = step_run "\n" text
        if (step_first_run == "") step_first_run = text
        if (text ~ /(&&|\|\|)/ && text !~ /^#/)
            fault("job " job ", step '" step_name "': an && or || list in its run block: '" text "'")
    } else if (block_kind == "path" && text != "") {
        paths[++npaths] = text
    }
    next
}
{ in_block = 0 }

/^on:/ { section = "on" }
/^defaults:/ { section = "defaults" }
/^concurrency:/ { section = "concurrency" }
/^jobs:/ { section = "jobs" }
/^[a-z]/ && !/^(on|defaults|concurrency|jobs):/ { section = "" }
section == "defaults" && text ~ /^shell:/ { default_shell = value_of(text) }
section == "on" && text ~ /^branches:/ { push_branches = value_of(text) }
section == "concurrency" && text ~ /^cancel-in-progress: *true/ { cancels = 1 }

section == "jobs" && ind == 2 && text ~ /^[a-z0-9_-]+:$/ {
    end_step()
    job = substr(text, 1, length(text) - 1)
    job_timeout = ""
    next
}
section == "jobs" && ind == 4 && text ~ /^timeout-minutes:/ { job_timeout = value_of(text) }
section == "jobs" && ind == 4 && text ~ /^runs-on:/ {
    v = value_of(text)
    if (v ~ /^\$\{\{ *matrix\.[a-z_-]+ *\}\}$/) {
        matrix_key[job] = v
        gsub(/^\$\{\{ *matrix\.| *\}\}$/, "", matrix_key[job])
    } else {
        runs_on[++nruns] = v
    }
}
# A job's list values (a matrix's), for a runs-on that names one.
section == "jobs" && ind > 4 && text ~ /^[a-z_-]+: *\[.*\]$/ {
    key = text
    sub(/:.*/, "", key)
    v = text
    sub(/^[^[]*\[/, "", v)
    sub(/\].*$/, "", v)
    list_of[job, key] = v
}

# A step.
section == "jobs" && ind == 6 && text ~ /^- / {
    end_step()
    in_step = 1
    step_name = step_uses = step_shell = step_run = step_first_run = step_timeout = ""
    step_no_credentials = 0
    text = substr(text, 3)
    ind = 8
}
in_step && ind == 8 && text ~ /^name:/ { step_name = value_of(text) }
in_step && ind == 8 && text ~ /^shell:/ { step_shell = value_of(text) }
in_step && ind == 8 && text ~ /^timeout-minutes:/ { step_timeout = value_of(text) }
in_step && text ~ /^persist-credentials:/ && value_of(text) == "false" { step_no_credentials = 1 }
in_step && ind == 8 && text ~ /^uses:/ {
    step_uses = value_of(text)
    if (step_name == "") step_name = step_uses
    action = step_uses
    sub(/@.*/, "", action)
    ref = step_uses
    sub(/^[^@]*@?/, "", ref)
    comment = ""
    if (match(text, /# *[^ ]+/)) { comment = substr(text, RSTART, RLENGTH); sub(/^# */, "", comment); sub(/:$/, "", comment) }
    if (!(action in pin_release))
        fault("job " job ": uses " step_uses ", an action scripts/workflow-check/pins.txt does not list")
    # (No {40}: Debian's awk, mawk 1.3.4, has no interval expressions.)
    else if (length(ref) == 40 && ref !~ /[^0-9a-f]/) {
        if (pin_sha[action] != ref) fault("job " job ": uses " step_uses ", not the SHA pins.txt gives " action)
        else if (comment != pin_release[action])
            fault("job " job ": uses " step_uses " without '# " pin_release[action] "' after it")
        else pinned++
    } else if (pin_sha[action] == "-" && ref == pin_release[action]) {
        print "note job " job ": uses " step_uses ", by its tag: the SHA of " ref " is still to be pinned (pins.txt)"
    } else {
        fault("job " job ": uses " step_uses ", not pinned to a full commit SHA")
    }
}
in_step && ind == 8 && text ~ /^run:/ {
    v = value_of(text)
    if (v == "|" || v == ">") { in_block = 1; block_kind = "run"; block_indent = ind }
    else {
        step_run = v
        step_first_run = v
        if (v ~ /(&&|\|\|)/) fault("job " job ", step '" step_name "': an && or || list in its run line: '" v "'")
    }
}
in_step && ind > 8 && text ~ /^path:/ {
    v = value_of(text)
    if (v == "|" || v == ">") { in_block = 1; block_kind = "path"; block_indent = ind }
    else paths[++npaths] = v
}
text ~ /always\(\)/ && text !~ /^#/ { fault("job " job ": always() (it also runs when the run is cancelled): '" text "'") }

END {
    end_step()
    for (j in matrix_key) {
        if (!((j, matrix_key[j]) in list_of)) { fault("job " j ": runs-on names matrix." matrix_key[j] ", which it has not"); continue }
        m = split(list_of[j, matrix_key[j]], items, ",")
        for (i = 1; i <= m; i++) { gsub(/^ +| +$/, "", items[i]); runs_on[++nruns] = items[i] }
    }
    for (i = 1; i <= nruns; i++) {
        if (runs_on[i] in known_label) ok_labels++
        else fault("runs-on " runs_on[i] ": not a label scripts/workflow-check/runner-labels.txt lists")
    }
    if (ok_labels == nruns && nruns > 0) print "ok each of its " nruns " runner labels is a current one"
    for (i = 1; i <= npaths; i++) {
        if (paths[i] ~ /^build\/windows\/launch-[^\/]*\.zip$/) continue
        if (unzip_dir == "" || index(paths[i], unzip_dir "/") != 1)
            fault("path " paths[i] ": kept from outside the folder the ZIPs are unzipped into (" unzip_dir ")")
        else kept++
    }
    if (kept > 0) print "ok the reports it keeps are in the unzipped folder, " unzip_dir
    if (push_branches == "") fault("on.push: no branches, so a push with a pull request open runs it twice")
    if (!cancels) fault("no concurrency with cancel-in-progress: true, so an overtaken run goes on")
    if (bounded > 0) print "ok each of its " bounded " check steps has a time bound below its job's"
    if (pinned > 0) print "ok " pinned " actions pinned to their full commit SHA"
    if (!faults) print "ok no && or || list, no always(), every PowerShell block stops at a failing program"
}
