' sample-consolidation.vbs - a Consolidate routine: West takes 80 % of France
' (West's consolidation percentage of France in samples/sample-data.txt) and
' eliminates France's intercompany payable to Germany, its sister below West.
'
' The server runs the routine once for each source record of the node
' (France's records in EUR, West's currency), after making the record the
' consolidation source cell. A rule file tests the record's account and
' partner before the elimination lines; the host runs literal calls only, so
' --source picks the records the routine is meant for:
'   scripts/qxvhost run samples/sample-consolidation.vbs --entity France --parent West --source "A#ICPayables.I#Germany"
' Without --source every record of France runs all three lines.
Option Explicit

Sub Consolidate()
    ' 80 % of the record into the node's value 5 (the destination names no
    ' value), the same account, partner and customs, with a detail row.
    QX.Con "", 0.8, "Proportion"
    ' The payable leaves France's share again in [Elimination] of France ...
    QX.Con "V#[Elimination]", -0.8, "Elimination"
    ' ... and is offset in the plug account of Germany with France as partner;
    ' the elimination goes to the elimination component, through Germany, the
    ' child of West it belongs to. A liability moved to an asset changes sign.
    QX.Con "E#Germany.V#[Elimination].A#ICPlug.I#France", 0.8, "Elimination plug"
End Sub
