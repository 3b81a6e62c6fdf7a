' sample-lists.vbs - member lists and their keywords, as rule scripts ask for them.
'
' Run it with `scripts/qxvhost run samples/sample-lists.vbs`: the host prints each
' List answer as Array(...) of its labels. The user-defined lists (Regions,
' PLAccounts, ...) come from sample-memberlists.vbs; "@POV" stands for the
' data unit's member (East, unless --entity names another).
Option Explicit

Sub Calculate()
    ' Entities: a user-defined list, keywords below a top member, the adjustment pairs
    QX.Entity.List "", "Regions"
    QX.Entity.List "Group", "[Children]"
    QX.Entity.List "West", "[Base]"
    QX.Entity.List "@POV", "[Parents]"
    QX.Entity.List "@POV", "POVEntity"
    QX.Entity.List "@POV", "[Adjustment Entities]"
    QX.Entity.SumFromList "A#Sales.C1#Widgets.V#<Entity Currency>", "Regions"

    ' Accounts: the system accounts are kept out of the keywords but [System]
    QX.Account.List "", "PLAccounts"
    QX.Account.List "NetIncome", "[Descendants]"
    QX.Account.List "A#GrossMargin", "[Ancestors]"

    ' Custom members, consolidation methods and currencies
    QX.Custom1.List "TotalProducts", "[Base]"
    QX.Custom1.List "", "[ConsolMethods]"
    QX.Custom2.List "", "[Currencies]"

    ' Intercompany partners, scenarios and the organisation of a period
    QX.ICP.List "", ""
    QX.ICP.List "", "EuropeanPartners"
    QX.Scenario.List "", "[Supports Process Management]"
    QX.Node.List "West", "[Children]", "S#Actual.Y#2024.P#Jan"
    QX.Node.List "West", "[Children]", "S#Actual.Y#2025.P#Jan"
End Sub
