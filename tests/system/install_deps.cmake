# install-deps, run first by run-sim and run-tests: one dpkg-query over every package, and what
# is missing named (stand-ins for dpkg-query, id and apt-get; nothing installed).
add_test(NAME install_deps_asks_dpkg_once_and_names_what_is_missing
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/install_deps_script_test.sh
                 ${CMAKE_SOURCE_DIR}/tools/install-deps)
