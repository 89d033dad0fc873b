# Writes the Debian changelog of a package: one entry for this version, dated as CHANGELOG.md
# dates it, then the project's own changelog as the old entries.
#   cmake -DPACKAGE=name -DVERSION=x.y.z -DMAINTAINER="Name <address>" -DSOURCE=CHANGELOG.md
#         -DOUTPUT=changelog -P debian_changelog.cmake
file(READ ${SOURCE} history)
string(REGEX MATCH "## \\[${VERSION}\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])" dated
       "${history}")
if(NOT dated)
  message(FATAL_ERROR "${SOURCE} has no dated entry \"## [${VERSION}] - YYYY-MM-DD\"")
endif()
set(year ${CMAKE_MATCH_1})
math(EXPR month "1${CMAKE_MATCH_2} - 100")
math(EXPR day "1${CMAKE_MATCH_3} - 100")
# The day of the week (Zeller's congruence, 0 = Saturday), for the RFC 2822 date.
set(m ${month})
set(y ${year})
if(m LESS 3)
  math(EXPR m "${m} + 12")
  math(EXPR y "${y} - 1")
endif()
math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} % 100 + (${y} % 100) / 4 + (${y} / 100) / 4 + 5 * (${y} / 100)) % 7")
set(weekdays Sat Sun Mon Tue Wed Thu Fri)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET weekdays ${weekday} weekday_name)
math(EXPR month_index "${month} - 1")
list(GET months ${month_index} month_name)
if(day LESS 10)
  set(day "0${day}")
endif()
file(WRITE ${OUTPUT}
     "${PACKAGE} (${VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${VERSION}: see the changes of ${VERSION} below.\n\n"
     " -- ${MAINTAINER}  ${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n"
     "Old Changelog:\n\n${history}")
