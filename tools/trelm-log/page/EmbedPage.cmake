# The page's style, body and script are kept as files of their own, to be
# read and checked as what they are, and become C++ text when the build is
# configured, together with the SHA-256 of the style and the script that the
# page's Content-Security-Policy names. Editing one reconfigures the build.
# The files are ASCII, so that no character is split between two literals.

# `text` as adjacent raw string literals of a few thousand bytes each (MSVC
# limits a single literal).
function(trelm_page_literal text result)
    string(LENGTH "${text}" length)
    set(pieces "")
    set(at 0)
    while(at LESS length)
        string(SUBSTRING "${text}" ${at} 4000 piece)
        string(APPEND pieces "R\"trelmpage(${piece})trelmpage\"\n")
        math(EXPR at "${at} + 4000")
    endwhile()
    if(pieces STREQUAL "")
        set(pieces "\"\"")
    endif()
    set(${result} "${pieces}" PARENT_SCOPE)
endfunction()

function(trelm_embed_page output)
    set(folder ${CMAKE_CURRENT_SOURCE_DIR}/page)
    set(files ${folder}/page.css ${folder}/body.html ${folder}/page.js)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
    file(READ ${folder}/page.css style)
    file(READ ${folder}/body.html body)
    file(READ ${folder}/page.js script)
    string(SHA256 style_hash "${style}")
    string(SHA256 script_hash "${script}")
    trelm_page_literal("${style}" style_literal)
    trelm_page_literal("${body}" body_literal)
    trelm_page_literal("${script}" script_literal)
    set(text "// Made from page/ when the build was configured; edit those files.\n")
    string(APPEND text "#include \"pagedata/PageAssets.h\"\n\nnamespace trelm::page {\n\n")
    string(APPEND text "const char kStyle[] =\n${style_literal};\n")
    string(APPEND text "const char kStyleSha256Hex[] = \"${style_hash}\";\n")
    string(APPEND text "const char kBody[] =\n${body_literal};\n")
    string(APPEND text "const char kScript[] =\n${script_literal};\n")
    string(APPEND text "const char kScriptSha256Hex[] = \"${script_hash}\";\n\n}  // namespace trelm::page\n")
    file(WRITE ${output}.new "${text}")
    configure_file(${output}.new ${output} COPYONLY)
endfunction()
