# server_bench: dockhand's download and upload speed beside vsftpd and
# pure-ftpd, many simultaneous sessions, memory (bench/server_bench.sh).
configure_file(${CMAKE_CURRENT_LIST_DIR}/server_bench.sh ${CMAKE_BINARY_DIR}/bin/server_bench COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/server_bench_sessions.py ${CMAKE_BINARY_DIR}/bin/server_bench_sessions.py COPYONLY)
# server_tls_bench: dockhand's download speed over TLS beside vsftpd over TLS
# and both in plain FTP (bench/server_tls_bench.sh); server_bench runs it too.
configure_file(${CMAKE_CURRENT_LIST_DIR}/server_tls_bench.sh ${CMAKE_BINARY_DIR}/bin/server_tls_bench COPYONLY)
