# Run by CPack in the package's staging folder before it packs (see
# cmake/packaging.cmake): adds what Debian asks of a package and a plain
# install leaves out, strips the programs and compresses the manual page. gzip -n leaves the time
# and the file's name out of what it writes, as Debian asks.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(share ${root}/${CPACK_ZV_DATAROOTDIR})
set(doc ${share}/doc/${CPACK_PACKAGE_NAME})
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

function(zv_gzip file)
  execute_process(COMMAND gzip -n -9 -f ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file}: ${status}")
  endif()
endfunction()

# Stripped as Debian's own tools strip, the compiler's notes included.
file(GLOB programs ${root}/${CPACK_ZV_BINDIR}/* ${root}/${CPACK_ZV_LIBEXECDIR}/${CPACK_PACKAGE_NAME}/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_ZV_STRIP} --remove-section=.comment --remove-section=.note ${program}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program}: ${status}")
  endif()
endforeach()

file(GLOB pages ${root}/${CPACK_ZV_MANDIR}/man*/*)
if(NOT pages)
  message(FATAL_ERROR "no manual page under ${root}/${CPACK_ZV_MANDIR}")
endif()
foreach(page ${pages})
  zv_gzip(${page})
endforeach()

file(COPY ${CPACK_ZV_PACKAGE_FILES}/copyright DESTINATION ${doc} FILE_PERMISSIONS ${readable})
file(COPY ${CPACK_ZV_PACKAGE_FILES}/changelog DESTINATION ${doc} FILE_PERMISSIONS ${readable})
file(RENAME ${doc}/changelog ${doc}/changelog.Debian)
zv_gzip(${doc}/changelog.Debian)
file(COPY ${CPACK_ZV_PACKAGE_FILES}/lintian-overrides DESTINATION ${share}/lintian/overrides
  FILE_PERMISSIONS ${readable})
file(RENAME ${share}/lintian/overrides/lintian-overrides ${share}/lintian/overrides/${CPACK_PACKAGE_NAME})
