# vrs_sensor_tables(<target> <namespace> <table>...): the register tables of one sensor,
# sdk/sensors/data/<namespace>/<table>.csv, made into VRS<Namespace>Tables.h and .cpp in
# the build tree and compiled into <target>. Editing a CSV file remakes both; a fault in
# one stops the build with its file and line (SensorTablesGenerate.cmake says the form).
set(VRS_SENSOR_TABLES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SensorTablesGenerate.cmake)

function(vrs_sensor_tables target namespace)
    string(SUBSTRING "${namespace}" 0 1 first)
    string(SUBSTRING "${namespace}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    set(base "VRS${first}${rest}Tables")
    set(dataDir ${CMAKE_CURRENT_SOURCE_DIR}/data/${namespace})
    set(outDir ${CMAKE_CURRENT_BINARY_DIR}/tables)
    set(csvFiles "")
    foreach(table IN LISTS ARGN)
        list(APPEND csvFiles ${dataDir}/${table}.csv)
    endforeach()
    string(REPLACE ";" "," tables "${ARGN}")
    add_custom_command(
        OUTPUT ${outDir}/${base}.h ${outDir}/${base}.cpp
        COMMAND ${CMAKE_COMMAND} -DNAMESPACE=${namespace} -DDATA_DIR=${dataDir} -DTABLES=${tables}
                -DHEADER=${outDir}/${base}.h -DSOURCE=${outDir}/${base}.cpp -P ${VRS_SENSOR_TABLES_SCRIPT}
        DEPENDS ${csvFiles} ${VRS_SENSOR_TABLES_SCRIPT}
        COMMENT "Register tables of ${namespace}"
        VERBATIM)
    target_sources(${target} PRIVATE ${outDir}/${base}.h ${outDir}/${base}.cpp)
    target_include_directories(${target} PRIVATE ${outDir})
endfunction()
