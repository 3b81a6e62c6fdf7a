' sample-ownership.vbs - what a consolidation rule asks of its entity, its
' parent and its node in the sample application.
'
' Run it for France below West, in 2025 and in 2024:
'   scripts/qxvhost run samples/sample-ownership.vbs --entity France --parent West --value "[Proportion]"
'   scripts/qxvhost run samples/sample-ownership.vbs --entity France --parent West --value "[Proportion]" --year 2024
' France enters West only in 2025 (the organisation by period): in 2024 the
' node's values are 0 and it has no method, and West has one child. The
' ownership is stored in the parent's data (samples/sample-data.txt).
Option Explicit

Sub Calculate()
    ' The entity and its parent.
    QX.Entity.Member
    QX.Parent.Member
    QX.Entity.DefCurrency ""
    QX.Entity.UD2 ""
    QX.Entity.IsICP ""
    QX.Entity.SecurityClass ""
    QX.Parent.Holding ""
    QX.Parent.NumBase ""
    QX.Entity.IsDescendant "Group", ""

    ' Sales of Widgets over the base entities of Group, and of the list Regions (East and West: East only).
    QX.Entity.SumFromBase "A#Sales.C1#Widgets.V#<Entity Currency>", "Group"
    QX.Entity.SumFromList "A#Sales.C1#Widgets.V#<Entity Currency>", "Regions"

    ' The node France below West, and Germany below West.
    QX.Node.PCon "@POV"
    QX.Node.POwn "@POV"
    QX.Node.DOwn "@POV"
    QX.Node.Method "@POV"
    QX.Node.PCon "E#West.Germany"
    QX.Node.Method "E#West.Germany"

    ' The organisation of the node's period.
    QX.Node.IsChild "West", "", ""
    QX.Node.NumChild "E#West"
End Sub
