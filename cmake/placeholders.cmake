# find_placeholders(DIR VAR): every file below DIR, text or exe, searched
# for a configure placeholder such as @VERSION@ left unfilled (three
# characters or more: shorter ones occur in machine code); VAR gets one
# "file: placeholder" entry per find.
function(find_placeholders dir var)
    set(found "")
    file(GLOB_RECURSE files "${dir}/*")
    foreach(f ${files})
        file(STRINGS "${f}" hits REGEX "@[A-Z][A-Z0-9_][A-Z0-9_]+@")
        foreach(hit ${hits})
            string(REGEX MATCH "@[A-Z][A-Z0-9_][A-Z0-9_]+@" name "${hit}")
            file(RELATIVE_PATH rel "${dir}" "${f}")
            list(APPEND found "${rel}: ${name}")
        endforeach()
    endforeach()
    set(${var} "${found}" PARENT_SCOPE)
endfunction()
