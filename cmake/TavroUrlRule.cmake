# The URL rule of the build-time settings: HTTPS everywhere, plain HTTP only for a loopback host,
# because the user's text and the update packages must never cross a network unencrypted.
# Sets <result_var> to an empty string when the URL is acceptable, otherwise to the reason.
function(tavro_url_problem url result_var)
  set(problem "")
  if(url MATCHES "[ \t\r\n\"'<>\\\\]")
    set(problem "it contains white space, quotes or a backslash")
  elseif(url MATCHES "^https://([^/?#@]+)(/[^?#]*)?$")
    set(authority "${CMAKE_MATCH_1}")
    if(NOT authority MATCHES "^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+)(:[0-9]+)?$")
      set(problem "its host `${authority}` is not a valid host name")
    endif()
  elseif(url MATCHES "^http://([^/?#@]+)(/[^?#]*)?$")
    set(authority "${CMAKE_MATCH_1}")
    if(NOT authority MATCHES "^(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?$")
      set(problem "plain http:// is allowed only for a loopback host (127.x.x.x, localhost, [::1]); use https://")
    endif()
  else()
    set(problem "it must be an absolute https:// URL without credentials, query or fragment")
  endif()
  set(${result_var} "${problem}" PARENT_SCOPE)
endfunction()

# Stops the configure step with a clear message when <name>'s value breaks the rule.
function(tavro_require_url name)
  tavro_url_problem("${${name}}" problem)
  if(problem)
    message(FATAL_ERROR "${name}=\"${${name}}\" is not accepted: ${problem}.")
  endif()
endfunction()

# The correction backend is a URL under the rule above, or "unix:<socket>": the bundled service on
# a Unix socket, named by its file name in the user's runtime folder ($XDG_RUNTIME_DIR) or by an
# absolute path. Only the user can reach a socket there, so the text reaches no one else.
function(tavro_backend_problem value result_var)
  if(value MATCHES "^unix:")
    if(value MATCHES "^unix:(/[A-Za-z0-9._/-]+|[A-Za-z0-9._-]+)$" AND NOT value MATCHES "^unix:\\.\\.?$")
      set(${result_var} "" PARENT_SCOPE)
    else()
      set(${result_var} "unix: must be followed by a socket file name in $XDG_RUNTIME_DIR or an absolute path" PARENT_SCOPE)
    endif()
    return()
  endif()
  tavro_url_problem("${value}" problem)
  set(${result_var} "${problem}" PARENT_SCOPE)
endfunction()
