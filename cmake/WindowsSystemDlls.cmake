# vantorel_pe_imports(HEADERS IMPORTS FOREIGN): from the text of objdump -p for one PE file, the
# DLLs it imports, and those of them that do not come with every Windows (the kernel, the C
# runtimes of the system, the API sets). A file we ship may import nothing else, so that no
# runtime DLL of the compiler has to be shipped beside it.
function(vantorel_pe_imports headers imports_var foreign_var)
    set(system_dlls kernel32.dll ntdll.dll msvcrt.dll ucrtbase.dll user32.dll advapi32.dll)
    string(REGEX MATCHALL "DLL Name: [^\n]+" entries "${headers}")
    set(imports "")
    set(foreign "")
    foreach(entry IN LISTS entries)
        string(SUBSTRING "${entry}" 10 -1 dll)
        list(APPEND imports "${dll}")
        string(TOLOWER "${dll}" dll_lower)
        if(NOT dll_lower IN_LIST system_dlls AND NOT dll_lower MATCHES "^api-ms-win-")
            list(APPEND foreign "${dll}")
        endif()
    endforeach()
    set(${imports_var} "${imports}" PARENT_SCOPE)
    set(${foreign_var} "${foreign}" PARENT_SCOPE)
endfunction()
