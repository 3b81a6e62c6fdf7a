' sample-memberlists.vbs - the member lists of the sample application.
'
' The in-memory server runs this script through a rules object, as the server
' runs an application's member-list script, and answers the lists to
' QX.Entity.List "", "Regions", QX.Entity.SumFromList and the like. Print them
' with `scripts/qxvhost lists samples/sample-memberlists.vbs`.
'
' For each dimension the host calls SetDimensionID and runs the dimension's
' Sub EnumMemberLists_<Dimension>, which names its lists with QX.SetMemberLists;
' list k is element k of the array (element 0 names no list). Then, for each
' list, the host sets the list number and the dynamic point of view and runs
' Sub EnumMembersInList_<Dimension>_<List>, which adds the members. The host
' has no script engine, so there is one routine per dimension and per list
' where a script for the server would branch on QX.Dimension and
' QX.MemberListID. A dimension without its EnumMemberLists_ routine has no lists.
Option Explicit

Sub EnumMemberLists_Scenario()
    QX.SetMemberLists Array("", "Reporting")
End Sub

Sub EnumMembersInList_Scenario_Reporting()
    QX.AddMemberToList "Actual"
    QX.AddMemberToList "Budget"
End Sub

Sub EnumMemberLists_Entity()
    QX.SetMemberLists Array("", "Regions", "POVEntity", "RentSharers")
End Sub

' The two regions below Group; "Group.West" names the parent before the dot.
Sub EnumMembersInList_Entity_Regions()
    QX.AddEntityToList "Group", "East"
    QX.AddEntityToList "", "Group.West"
End Sub

' A dynamic list: the entity of the point of view the list is asked for, and
' no member without one.
Sub EnumMembersInList_Entity_POVEntity()
    QX.AddEntityToList "", QX.MemberListEntity
End Sub

' The entities that share Corporate's rent in sample-allocation.vbs by the list
' form; West is a parent, which QX.Alloc passes over.
Sub EnumMembersInList_Entity_RentSharers()
    QX.AddEntityToList "Group", "East"
    QX.AddEntityToList "Group", "West"
    QX.AddEntityToList "West", "Germany"
    QX.AddEntityToList "Group", "Corporate"
End Sub

Sub EnumMemberLists_Account()
    QX.SetMemberLists Array("", "PLAccounts")
End Sub

Sub EnumMembersInList_Account_PLAccounts()
    QX.AddMemberToList "Sales"
    QX.AddMemberToList "COGS"
    QX.AddMemberToList "OpEx"
    QX.AddMemberToList "Tax"
End Sub

Sub EnumMemberLists_ICP()
    QX.SetMemberLists Array("", "EuropeanPartners")
End Sub

Sub EnumMembersInList_ICP_EuropeanPartners()
    QX.AddMemberToList "Germany"
    QX.AddMemberToList "France"
End Sub

Sub EnumMemberLists_Custom1()
    QX.SetMemberLists Array("", "Products")
End Sub

Sub EnumMembersInList_Custom1_Products()
    QX.AddMemberToList "Widgets"
    QX.AddMemberToList "Gadgets"
End Sub

Sub EnumMemberLists_Custom2()
    QX.SetMemberLists Array("", "Balances")
End Sub

Sub EnumMembersInList_Custom2_Balances()
    QX.AddMemberToList "Opening"
    QX.AddMemberToList "Closing"
End Sub

Sub EnumMemberLists_Custom3()
    QX.SetMemberLists Array("", "Channels")
End Sub

Sub EnumMembersInList_Custom3_Channels()
    QX.AddMemberToList "Channel1"
End Sub

Sub EnumMemberLists_Custom4()
    QX.SetMemberLists Array("", "SalesRegions")
End Sub

Sub EnumMembersInList_Custom4_SalesRegions()
    QX.AddMemberToList "Region1"
End Sub
