# The register-table generator against small CSV files: each malformed one must stop
# it with the file, the line and what is wrong; a well-formed one must give the arrays
# its header row names. Run as
#   cmake -DGENERATOR=<SensorTablesGenerate.cmake> -DWORK_DIR=<scratch dir> -P SensorTablesTest.cmake
cmake_minimum_required(VERSION 3.20)

set(failures "")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_generator table content result output)
    file(WRITE "${WORK_DIR}/${table}.csv" "${content}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DNAMESPACE=probe -DDATA_DIR=${WORK_DIR} -DTABLES=${table}
                -DHEADER=${WORK_DIR}/${table}.h -DSOURCE=${WORK_DIR}/${table}.cpp -P ${GENERATOR}
        RESULT_VARIABLE code
        ERROR_VARIABLE err
        OUTPUT_VARIABLE out)
    set(${result} "${code}" PARENT_SCOPE)
    set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

# A malformed table: the generator fails, and its message names `line` of the file and
# contains `text`.
function(rejects table line text content)
    run_generator(${table} "${content}" code output)
    string(FIND "${output}" "${WORK_DIR}/${table}.csv:${line}: ${text}" at)
    if(code EQUAL 0 OR at EQUAL -1)
        string(APPEND failures "\n${table}: wanted a failure with\n  ${table}.csv:${line}: ${text}\ngot (exit ${code}):\n${output}")
        set(failures "${failures}" PARENT_SCOPE)
    endif()
endfunction()

set(rowHeader "kProgram.reg:u16,kProgram.value:u8\n")

rejects(byte_over_ff 3 "a value over 0xFF in column 2 (kProgram.value:u8): 0x100"
        "${rowHeader}0x3000,0x00\n0x3001,0x100\n")
rejects(byte_over_ff_after_zeros 2 "a value over 0xFF in column 2 (kProgram.value:u8): 0x0000100"
        "${rowHeader}0x3001,0x0000100\n")
rejects(word_over_ffff 2 "a value over 0xFFFF in column 1 (kProgram.reg:u16): 0x10000"
        "${rowHeader}0x10000,0x00\n")
rejects(plain_byte_over_ff 2 "a value over 0xFF in column 2 (kValues:u8): 0x1FF"
        "kRegisters:u16,kValues:u8\n0x3000,0x1FF\n")
rejects(missing_column 3 "1 cells where the header row (line 1) has 2 columns"
        "${rowHeader}0x3000,0x00\n0x3001\n")
rejects(extra_column 2 "3 cells where the header row (line 1) has 2 columns"
        "${rowHeader}0x3000,0x00,0x01\n")
rejects(empty_cell 2 "an empty cell in column 2 (kProgram.value:u8)"
        "${rowHeader}0x3000,\n")
rejects(bad_hex_digit 2 "not a hexadecimal number in column 2 (kProgram.value:u8): '0x3G'"
        "${rowHeader}0x3000,0x3G\n")
rejects(decimal_value 2 "not a hexadecimal number in column 1 (kProgram.reg:u16): '12288'"
        "${rowHeader}12288,0x00\n")
rejects(pause_in_hex 2 "a pause wants decimal milliseconds in column 2 (kProgram.value:u8): '0x14'"
        "${rowHeader}pause,0x14\n")
rejects(pause_outside_a_program 2 "not a hexadecimal number in column 1 (kRegisters:u16): 'pause'"
        "kRegisters:u16,kValues:u8\npause,20\n")
# Comments, with the characters CMake's lists are made of, still count as lines.
rejects(line_after_comments 5 "not a hexadecimal number in column 2 (kProgram.value:u8): '0xZZ'"
        "# the set-up; as supplied [one]\n${rowHeader}# a \\ and a ;\n0x3000,0x00\n0x3001,0xZZ\n")
rejects(unknown_width 1 "column 2 of the header row is not"
        "kRegisters:u16,kValues:u32\n0x3000,0x00\n")
rejects(value_before_register 1 "kProgram wants a column kProgram.reg:u16 and then kProgram.value"
        "kProgram.value:u8,kProgram.reg:u16\n0x00,0x3000\n")
rejects(value_apart_from_register 1 "column 3: kProgram.value:u8 does not follow its .reg column"
        "kProgram.reg:u16,kOther:u8,kProgram.value:u8\n0x3000,0x00,0x01\n")
rejects(array_named_twice 1 "column 2: kValues is named twice"
        "kValues:u8,kValues:u8\n0x00,0x01\n")
rejects(sets_out_of_order 1 "the sets of kSets are not numbered 0, 1, ... in order"
        "kSets.1:u8,kSets.0:u8\n0x00,0x01\n")
rejects(no_rows 2 "a header row but no rows"
        "# nothing yet\n${rowHeader}")

# A well-formed table: the count, the declarations and the rows as the header says.
function(accepts table content)
    run_generator(${table} "${content}" code output)
    set(header "")
    set(source "")
    if(code EQUAL 0)
        file(READ "${WORK_DIR}/${table}.h" header)
        file(READ "${WORK_DIR}/${table}.cpp" source)
    else()
        string(APPEND failures "\n${table}: wanted no failure, got (exit ${code}):\n${output}")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
    set(header "${header}" PARENT_SCOPE)
    set(source "${source}" PARENT_SCOPE)
endfunction()

accepts(good "# The set-up; kept as supplied.\n${rowHeader}0x3000,0x00FF\n# then a rest\npause,20\n")
foreach(want IN ITEMS "// The set-up; kept as supplied." "inline constexpr size_t kGoodRows = 2;"
                      "extern const VRSSensorRow kProgram[kGoodRows];")
    string(FIND "${header}" "${want}" at)
    if(at EQUAL -1)
        string(APPEND failures "\ngood.h: wanted '${want}', got:\n${header}")
    endif()
endforeach()
foreach(want IN ITEMS "{0x3000, 0x00FF}," "// then a rest" "{VRSSensorRow::kPause, 20},")
    string(FIND "${source}" "${want}" at)
    if(at EQUAL -1)
        string(APPEND failures "\ngood.cpp: wanted '${want}', got:\n${source}")
    endif()
endforeach()

accepts(sets "kRegisters:u16,kSets.0:u8,kSets.1:u8\n0x3047,0xAC,0xB1\n0x304A,0x52,0x64\n")
string(REGEX REPLACE "[ \n]+" " " source "${source}")
foreach(want IN ITEMS "extern const uint16_t kRegisters[kSetsRows];" "extern const uint8_t kSets[2][kSetsRows];")
    string(FIND "${header}" "${want}" at)
    if(at EQUAL -1)
        string(APPEND failures "\nsets.h: wanted '${want}', got:\n${header}")
    endif()
endforeach()
string(FIND "${source}" "kSets[2][kSetsRows] = { { 0xAC, 0x52, }, { 0xB1, 0x64, }, };" at)
if(at EQUAL -1)
    string(APPEND failures "\nsets.cpp: each set is a column, in order; got:\n${source}")
endif()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
