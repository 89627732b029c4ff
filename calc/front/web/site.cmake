# The last step of the web build, run as a script on the gathered site:
#
#   cmake -DSITE=DIR -DFILES=a,b,... -DWORKER=sw.js.in -P site.cmake
#
# FILES are the names of the site's files in DIR. Writes DIR/sw.js, the service
# worker that keeps them all, from WORKER with the list and the site's version
# (a hash of every file's name and bytes, so any change of any file makes a
# new version), and beside every text and wasm file a gzip copy NAME.gz for the
# server to send to a browser that takes gzip.
foreach(v SITE FILES WORKER)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "site.cmake: -D${v}= is missing")
  endif()
endforeach()
string(REPLACE "," ";" files "${FILES}")
list(SORT files)

set(sums "")
set(names "")
foreach(f ${files})
  if(NOT EXISTS ${SITE}/${f})
    message(FATAL_ERROR "site.cmake: ${SITE}/${f} is missing")
  endif()
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND sums "${f} ${sum}\n")
  list(APPEND names "\"${f}\"")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
list(JOIN names ", " SITE_FILES)
configure_file(${WORKER} ${SITE}/sw.js @ONLY)

# The gzip copies, made afresh: a copy older than its file is never sent.
file(GLOB old_copies ${SITE}/*.gz)
if(old_copies)
  file(REMOVE ${old_copies})
endif()
foreach(f ${files} sw.js)
  if(f MATCHES "\\.(html|js|css|webmanifest|json|wasm)$")
    file(ARCHIVE_CREATE OUTPUT ${SITE}/${f}.gz PATHS ${SITE}/${f} FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
  endif()
endforeach()
