// A record source, an order or a condition that is not what it claims to be (a name that is
// not one name, a condition that closes the parentheses the Table puts it in) is refused with
// the Table's usual report and never changes a record.
#include "table/TableFixture.h"

#include "quorvex/controls/table/RecordSourceSql.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

struct HostileSource {
    const char* label;
    std::string recordSource;
};

class HostileSources : public TableFixture, public ::testing::WithParamInterface<HostileSource> {};

TEST_P(HostileSources, AreNotFoundAndEraseNothing)
{
    const auto& c = GetParam();
    makeClients(5);
    execSql(db, "UPDATE Clients SET DEL='*' WHERE ID=2;");
    open(c.recordSource, 10, false);
    b.form().show();
    host.queueAnswer(mb::Cancel);
    try {
        table().Refresh();
        ADD_FAILURE() << "opened " << c.recordSource;
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::ConfigurationError);
    }
    ASSERT_EQ(host.messageBoxes().size(), 1u) << boxes();
    EXPECT_EQ(host.messageBoxes()[0].text, "Table1: Recordsource '" + c.recordSource + "' not found in database '" +
                                               db + "'\n\nClick 'OK' for more instructions");
    try {
        (void)RecordSourceSql::EraseStatement(c.recordSource, "");
        ADD_FAILURE() << "an erase statement for " << c.recordSource;
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 3125) << c.recordSource;
    }
    EXPECT_EQ(queryText(db, "SELECT group_concat(ID) FROM (SELECT ID FROM Clients ORDER BY ID)"), "1,2,3,4,5");
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileSources,
    ::testing::Values(HostileSource{"BracketAndComment", "Clients]--"},
                      HostileSource{"BracketAndCondition", "Clients] WHERE ID < 10 --"},
                      HostileSource{"Bracketed", "[Clients]"},
                      HostileSource{"Nul", std::string("Clients\0]--", 11)},
                      HostileSource{"LeadingBlank", " Clients"}),
    [](const ::testing::TestParamInfo<HostileSource>& info) { return std::string(info.param.label); });

TEST(RecordSourceSqlHardening, SelectsThatCannotBeOneConditionAreNotErased)
{
    // Each would widen the delete past the marked records it shows, or cut it short.
    const std::string refused[] = {
        "SELECT * FROM Clients WHERE ID=1) OR (1=1",
        "SELECT * FROM Clients WHERE (ID=1",
        "SELECT * FROM Clients WHERE DEL IS NULL OR 1=1 --",
        "SELECT * FROM Clients WHERE ID=1 /* ( */ ) OR 1=1 OR ( 1=1 /* ) */",
        "SELECT * FROM Clients WHERE `)` = 1 OR (1=1",
        std::string("SELECT * FROM Clients WHERE ID=1\0) OR (1=1", 43),
        "SELECT * FROM Clients; DELETE FROM Clients",
    };
    for (const auto& r : refused)
        EXPECT_THROW((void)RecordSourceSql::EraseStatement(r, ""), Error) << r;
    // A trailing ; and parentheses inside texts and names stay fine.
    EXPECT_EQ(RecordSourceSql::EraseStatement("SELECT * FROM [A (b)] WHERE Note=')' ;", ""),
              "DELETE * FROM [A (b)] WHERE (Note=')') AND DEL IS NOT NULL");
}

TEST(RecordSourceSqlHardening, ComposedSqlTakesOneNameAndOneBalancedOrder)
{
    EXPECT_EQ(RecordSourceSql::ComposeSql("Order Lines", "[City], [Name]"),
              "SELECT * FROM [Order Lines] ORDER BY [City], [Name]");
    // Fields named like clause words, words inside parentheses, directions and collations
    // stay an order.
    for (const char* order : {"[Limit], [Offset] DESC", "Name COLLATE NOCASE ASC, ID DESC",
                              "(SELECT count(*) FROM Orders WHERE Orders.Client = Clients.ID) DESC",
                              "CASE WHEN City IS NULL THEN 1 ELSE 0 END, City"})
        EXPECT_NO_THROW((void)RecordSourceSql::ComposeSql("Clients", order)) << order;
    struct Case {
        std::string recordSource, order;
        int number;
    };
    const Case cases[] = {
        {"Clients]--", "", 3125},
        {"Clients", "[Name]) --", 3077},
        {"Clients", "[Name]; DROP TABLE Clients", 3077},
        {"Clients", "(Name", 3077},
        {"SELECT * FROM Clients", std::string("Name\0, ID", 9), 3077},
        {std::string("SELECT * FROM Clients\0 WHERE 1", 31), "", 3075},
        // An order is an ORDER BY list and nothing after it.
        {"Clients", "Name LIMIT 0", 3077},
        {"Clients", "[Name] limit 1 offset 2", 3077},
        {"Clients", "Name UNION SELECT * FROM Secrets", 3077},
        {"SELECT * FROM Clients", "ID DESC, Name\nLimit\n0", 3077},
        {"Clients", "Name FOR UPDATE", 3077},
    };
    for (const auto& c : cases) {
        try {
            (void)RecordSourceSql::ComposeSql(c.recordSource, c.order);
            ADD_FAILURE() << c.recordSource << " / " << c.order;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.recordSource << " / " << c.order;
        }
    }
}

} // namespace
