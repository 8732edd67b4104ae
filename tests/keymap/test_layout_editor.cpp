/*
 * Checks LayoutEditor, which turns a JSON list of layout labels into controls and packs the chosen
 * options into one integer word. A plain string label becomes a checkbox worth one bit. An array
 * label becomes a combo box: its first entry is the title, and the remaining options take the
 * fewest bits that can number them, never fewer than one. Groups are packed in label order, with
 * the first label in the highest bits. Each editor is set as the layout of a host widget, which
 * owns it and its controls.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>

#include "gui/editor/layout_editor.h"

using nlohmann::json;

// Lets QList<int> serve as a data column that QFETCH can read.
Q_DECLARE_METATYPE(QList<int>)

class TestLayoutEditor : public QObject {
    Q_OBJECT

private slots:
    void pack_and_unpack_data();
    void pack_and_unpack();
    void select_widths_data();
    void select_widths();
    void short_words_fill_high_bits_with_zeros();
    void no_labels();
    void only_user_changes_are_reported();
};

void TestLayoutEditor::pack_and_unpack_data()
{
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<quint64>("word");
    const QString split_bottom = R"(["Split Backspace", ["Bottom Row", "ANSI", "Tsangan", "WKL"]])";
    // Split Backspace takes one bit and the four-option Bottom Row takes two, so choices 1 and 1
    // give 1 then 01, the word 0b101.
    QTest::newRow("split on, tsangan") << split_bottom << QList<int>{1, 1} << quint64(0b101);
    QTest::newRow("split off, wkl") << split_bottom << QList<int>{0, 2} << quint64(0b010);
    QTest::newRow("enter iso, shift off")
        << R"([["Enter", "ANSI", "ISO"], "Split Shift"])" << QList<int>{1, 0} << quint64(0b10);
    QTest::newRow("single option is one bit")
        << R"([["Only", "A"], "B"])" << QList<int>{0, 1} << quint64(0b01);
    // Five options need three bits: option 4 is 100, followed by the checkbox bit 1, which gives
    // 0b1001.
    QTest::newRow("five options, three bits")
        << R"([["Five", "a", "b", "c", "d", "e"], "B"])" << QList<int>{4, 1} << quint64(0b1001);
    QTest::newRow("four options, two bits")
        << R"([["Four", "a", "b", "c", "d"], "B"])" << QList<int>{3, 1} << quint64(0b111);
    QTest::newRow("first label is most significant")
        << R"(["A", "B", "C"])" << QList<int>{1, 0, 0} << quint64(0b100);
}

void TestLayoutEditor::pack_and_unpack()
{
    QFETCH(QString, labels);
    QFETCH(QList<int>, choices);
    QFETCH(quint64, word);

    QWidget host;
    // No delete is needed: setLayout hands the editor to host, which destroys it at the end of the
    // test.
    auto* editor = new LayoutEditor();
    host.setLayout(editor);
    editor->set_labels(json::parse(labels.toStdString()));
    for (int i = 0; i < choices.size(); ++i)
        editor->get_choices()[size_t(i)]->change(choices[i]);
    QCOMPARE(editor->pack(), word);

    // Unpacking into fresh controls gives the same choices, on the controls too.
    editor->set_labels(json::parse(labels.toStdString()));
    editor->unpack(word);
    // set_labels drops the old controls with deferred deletion. Flushing those events keeps them
    // out of findChildren; otherwise the combo list would hold stale entries and the indexes
    // compared below would shift.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QComboBox*> combos = host.findChildren<QComboBox*>();
    QList<QCheckBox*> checks = host.findChildren<QCheckBox*>();
    for (int i = 0; i < choices.size(); ++i)
        QCOMPARE(editor->get_choice(i), choices[i]);
    QCOMPARE(editor->pack(), word);
    json parsed = json::parse(labels.toStdString());
    // n counts only array labels, so the nth combo box is matched to the nth array label's choice.
    for (size_t i = 0, n = 0; i < parsed.size(); ++i)
        if (parsed[i].is_array())
            QCOMPARE(combos[int(n++)]->currentIndex(), choices[int(i)]);
    int checked = 0;
    for (QCheckBox* c : checks)
        checked += c->isChecked() ? 1 : 0;
    int wanted = 0;
    for (size_t i = 0; i < parsed.size(); ++i)
        if (parsed[i].is_string() && choices[int(i)])
            ++wanted;
    QCOMPARE(checked, wanted);
}

void TestLayoutEditor::select_widths_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("bits");
    // Two options fit in one bit, three need two bits, and nine need four.
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("3") << 3 << 2;
    QTest::newRow("4") << 4 << 2;
    QTest::newRow("5") << 5 << 3;
    QTest::newRow("8") << 8 << 3;
    QTest::newRow("9") << 9 << 4;
    QTest::newRow("16") << 16 << 4;
}

void TestLayoutEditor::select_widths()
{
    QFETCH(int, options);
    QFETCH(int, bits);
    json label = json::array({"Title"});
    for (int i = 0; i < options; ++i)
        label.push_back("o" + std::to_string(i));
    QWidget host;
    auto* editor = new LayoutEditor();
    host.setLayout(editor);
    editor->set_labels(json::array({label}));
    // A fresh group holds option 0, which pack() spells as a string of zeros, one per bit.
    QCOMPARE(editor->get_choices()[0]->pack(), QString(bits, '0'));
}

void TestLayoutEditor::short_words_fill_high_bits_with_zeros()
{
    QWidget host;
    auto* editor = new LayoutEditor();
    host.setLayout(editor);
    // A takes one bit, B takes two and C takes one, four bits in all. A shorter word is read from
    // the low end, so 0b1 sets only C.
    editor->set_labels(json::parse(R"(["A", ["B", "x", "y", "z"], "C"])"));
    editor->unpack(0b1);
    QCOMPARE(editor->get_choice(0), 0);
    QCOMPARE(editor->get_choice(1), 0);
    QCOMPARE(editor->get_choice(2), 1);
    // An index the list does not have shows the first option.
    editor->unpack(0b0110);
    QCOMPARE(editor->get_choice(1), 0);
    QCOMPARE(editor->get_choice(2), 0);
    // Groups the labels do not have are drawn with option 0.
    QCOMPARE(editor->get_choice(7), 0);
}

void TestLayoutEditor::no_labels()
{
    QWidget host;
    auto* editor = new LayoutEditor();
    host.setLayout(editor);
    // A null label list gives no groups: the word is 0 and the editor reports itself invalid.
    editor->set_labels(json());
    QCOMPARE(editor->pack(), quint64(0));
    QVERIFY(!editor->valid());
}

void TestLayoutEditor::only_user_changes_are_reported()
{
    QWidget host;
    auto* editor = new LayoutEditor();
    host.setLayout(editor);
    QSignalSpy changed(editor, &LayoutEditor::changed);
    // Loading labels, even the same ones twice, emits nothing; only changes made on the controls
    // are reported.
    editor->set_labels(json::parse(R"(["Split", ["Enter", "ANSI", "ISO"]])"));
    editor->set_labels(json::parse(R"(["Split", ["Enter", "ANSI", "ISO"]])"));
    QCOMPARE(changed.count(), 0);
    // The old controls are gone.
    QTRY_COMPARE(host.findChildren<QCheckBox*>().size(), 1);

    // Split is the higher of the two bits, so checking it gives 0b10. Picking combo index 1 then
    // fills the low bit, giving 0b11.
    host.findChild<QCheckBox*>()->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(editor->pack(), quint64(0b10));
    host.findChild<QComboBox*>()->setCurrentIndex(1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(editor->pack(), quint64(0b11));
}

// QTEST_MAIN creates a full application here, because the editor builds widgets.
QTEST_MAIN(TestLayoutEditor)
#include "test_layout_editor.moc"
