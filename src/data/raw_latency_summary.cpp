#include "data/raw_latency_summary.h"

#include <span>
#include <string>

#include "block/block_screen_parameters.h"
#include "model/experiment.h"

namespace kolt {
namespace {

// The eight blocks in column order; the training block has no column.
constexpr Block_Key Table_Blocks[Block_Results_Count] = {
    Block_Key::Con_Prac,  Block_Key::Incon_Prac,  Block_Key::Con_Test1, Block_Key::Incon_Test1,
    Block_Key::Con_Test2, Block_Key::Incon_Test2, Block_Key::Con_Test3, Block_Key::Incon_Test3};

constexpr const char* Block_Names[Block_Results_Count] = {
    "Consistent Practice Block", "Inconsistent Practice Block", "Consistent Test Block 1",
    "Inconsistent Test Block 1", "Consistent Test Block 2",     "Inconsistent Test Block 2",
    "Consistent Test Block 3",   "Inconsistent Test Block 3"};

constexpr const char* Pair_Names[] = {"Final Practise Block", "Test Block 1", "Test Block 2",
                                      "Test Block 3"};

// Each name heads the first of its columns; the columns after it hold empty texts, but the
// last name's have none.
Record Heading_Row(std::span<const char* const> names, int columns_each) {
    Record row{""};
    for (const char* name : names) {
        if (row.size() > 1) row.insert(row.end(), static_cast<std::size_t>(columns_each - 1), "");
        row.push_back(name);
    }
    return row;
}

}  // namespace

bool Write_Raw_Latency_Summary(Experiment& experiment) {
    Output_Writer out(experiment.Files, Raw_Summary_File_Name);
    // The pairs over their blocks' eight columns each, then the blocks over their four.
    out.Write(Heading_Row(Pair_Names, 2 * Trial_Type_Count));
    out.Write(Heading_Row(Block_Names, Trial_Type_Count));
    Record types{""};
    for (Block_Key block : Table_Blocks) {
        const char* rule = Parameters_Of(block).Rule == Block_Rule::Consistent ? " Con" : " Incon";
        for (int type = 1; type <= Trial_Type_Count; ++type)
            types.push_back("Trial-type " + std::to_string(type) + rule);
    }
    out.Write(types);

    // Row k, column of type t: the latency of the type's trial with target k of its target
    // list (cell (t - 1) 12 + k: sample set 1 with targets 1..24, then sample set 2).
    for (int k = 1; k <= Type_List_Size; ++k) {
        Record row{"Target " + std::to_string(k) + " Raw Latency"};
        for (Block_Key block : Table_Blocks)
            for (int type = 1; type <= Trial_Type_Count; ++type) {
                const auto& cell =
                    experiment.Results_Of(block).Raw_Summary[Type_Entry(type, Type_List_Size, k)];
                row.push_back(cell ? Item(*cell) : Item());
            }
        out.Write(row);
    }
    out.Write({""});
    // Row k, column of type t: the accuracy of the type's k-th trial in presentation order, so
    // the two rows of one k need not describe the same trial.
    for (int k = 1; k <= Type_List_Size; ++k) {
        Record row{"Target " + std::to_string(k) + " Accuracy:"};
        for (Block_Key block : Table_Blocks)
            for (int type = 1; type <= Trial_Type_Count; ++type)
                row.push_back(experiment.Results_Of(block).Type_Accuracy[static_cast<std::size_t>(
                    type)][static_cast<std::size_t>(k)]);
        out.Write(row);
    }
    out.Write({""});
    return out.Close();
}

}  // namespace kolt
